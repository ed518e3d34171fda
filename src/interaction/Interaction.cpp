/*
 * Holds the interaction in force in one file-level pointer, which guards swap and restore in
 * nested order, and maps the shorthand messages onto message().
 */
#include "interaction/Interaction.h"

namespace zol {
namespace {

Interaction* g_current = nullptr;

} // namespace

Interaction& ui()
{
    static QuietInteraction silent;
    // Before any guard, or after the last one has ended, the function-static QuietInteraction
    // answers.
    return g_current ? *g_current : silent;
}

InteractionGuard::InteractionGuard(Interaction* interaction) : m_previous(g_current)
{
    g_current = interaction;
}

InteractionGuard::~InteractionGuard()
{
    g_current = m_previous;
}

void Interaction::information(const QString& text, const QString& title)
{
    message(title, text, Icon::Information, Ok, Ok);
}

void Interaction::warning(const QString& text, const QString& title)
{
    message(title, text, Icon::Warning, Ok, Ok);
}

void Interaction::error(const QString& text, const QString& title)
{
    message(title, text, Icon::Error, Ok, Ok);
}

bool Interaction::question(const QString& text, const QString& title, bool defaultYes)
{
    // True only for Yes, so a quiet interaction answers with defaultYes.
    return message(title, text, Icon::Question, Yes | No, defaultYes ? Yes : No) == Yes;
}

} // namespace zol
