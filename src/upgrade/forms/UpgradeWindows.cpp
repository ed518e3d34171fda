/*
 * Supplies the interactive MigrationDialogs. The notice is built and run fresh each time. The
 * municipality chooser is created on first use, reused for every later name and destroyed by
 * freeChooser.
 */
#include "upgrade/forms/UpgradeWindows.h"

#include "interaction/forms/DialogParent.h"
#include "upgrade/UpgradeAtStart.h"
#include "upgrade/forms/TdlgComuneManuale.h"
#include "upgrade/forms/TdlgNotifica1.h"

namespace zol {

UpgradeWindows::UpgradeWindows(Tdm& dm) : m_dm(dm) {}

UpgradeWindows::~UpgradeWindows() = default;

void UpgradeWindows::showNotice()
{
    TdlgNotifica1 notice(dialogParent());
    notice.exec();
}

void UpgradeWindows::createChooser()
{
    if (!m_chooser)
        m_chooser = std::make_unique<TdlgComuneManuale>(m_dm, dialogParent());
}

void UpgradeWindows::freeChooser()
{
    m_chooser.reset();
}

qlonglong UpgradeWindows::chooseComune(const QString& name, const QList<Comune>& sameName)
{
    createChooser();
    return m_chooser->ask(name, sameName);
}

void installUpgradeWithWindows(Tdm& dm)
{
    // The shared pointer keeps the windows alive for as long as dm holds the migration callback.
    installUpgrade(dm, std::make_shared<UpgradeWindows>(dm));
}

} // namespace zol
