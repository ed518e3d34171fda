/*
 * Builds the modal chooser of a new applicant's kind. Each of its two buttons calls choose() with
 * "P" or "A", and choose() writes that code into the RICHIEDENTI row and then accepts. The window
 * flags keep only a title bar, so Escape is the way out without choosing.
 */
#include "registries/forms/TdlgSelTipoRich.h"

#include "archive/Tdm.h"
#include "forms/FormLayout.h"
#include "interaction/Interaction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgSelTipoRich::TdlgSelTipoRich(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgSelTipoRich"));
    setWindowTitle(QStringLiteral("Tipo di richiesta"));
    setModal(true);

    // Both buttons share one look: at least 180 by 64 pixels, with a bold font 1.2 times the
    // button's default size.
    const auto big = [](const QString& text, const char* name) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(180, 64);
        QFont f = b->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.2);
        b->setFont(f);
        return b;
    };
    bPersonaFisica = big(QStringLiteral("&Persona Fisica"), "bPersonaFisica");
    bPersonaNonFisica = big(QStringLiteral("Persona &non fisica"), "bPersonaNonFisica");
    connect(bPersonaFisica, &QPushButton::clicked, this, [this] { choose(QStringLiteral("P")); });
    connect(bPersonaNonFisica, &QPushButton::clicked, this, [this] { choose(QStringLiteral("A")); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bPersonaFisica);
    buttons->addWidget(bPersonaNonFisica);
    auto* hint = new QLabel(QStringLiteral("Esc per annullare"));
    hint->setObjectName(QStringLiteral("lEsc"));
    hint->setAlignment(Qt::AlignCenter);
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addWidget(hint);
    // Enter picks "Persona Fisica".
    setDefaultButton(bPersonaFisica);
}

void TdlgSelTipoRich::choose(const QString& kind)
{
    // If the table refuses the value, its error is shown and the dialog stays open, so the clerk
    // can pick again or press Escape.
    if (!m_dm.ttRICHIEDENTI.setValue(QStringLiteral("TIPO_RICHIEDENTE"), kind)) {
        ui().error(m_dm.ttRICHIEDENTI.errorString(), windowTitle());
        return;
    }
    accept();
}

} // namespace zol
