/*
 * Builds the editor of an applicant that is not a natural person, on the RICHIEDENTI row, from
 * three fields that RegistryEditor lays out. m_binding and m_comuni tie the fields to their
 * columns, and problems() hands the check to RegistryChecks.
 */
#include "registries/forms/TdlgRichAz.h"

#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "forms/UpperCaseEdit.h"

#include <QLabel>
#include "registries/RegistryChecks.h"

namespace zol {

TdlgRichAz::TdlgRichAz(Tdm& dm, QWidget* parent)
    : RegistryEditor(dm, dm.ttRICHIEDENTI, QStringLiteral("dlgRichAz"),
                     QStringLiteral("Richiedente - Persona non Fisica"), QStringLiteral("Dati del soggetto"), parent)
{
    ecf = new UpperCaseEdit(16);
    ecf->setObjectName(QStringLiteral("ecf"));
    edenominazione = new UpperCaseEdit(50);
    edenominazione->setObjectName(QStringLiteral("edenominazione"));
    ecomuneaz = new ComuneChooser;
    ecomuneaz->setObjectName(QStringLiteral("ecomuneaz"));
    ecomuneaz->load(dm, ComuniScope::WithForeignStates);
    clearComuneOnDelete(ecomuneaz);

    addRow(QStringLiteral("&P.Iva"), ecf);
    addRow(QStringLiteral("&Denominazione:"), edenominazione);
    addRow(QStringLiteral("Sede - &Comune:"), ecomuneaz);
    addNote(comuneNote());
    const QFontMetrics fm(font());
    // The edit is made wide enough for sixteen wide letters, the length it accepts, plus a margin
    // for its frame.
    ecf->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMMMMM")) + 16);

    m_binding.bind(ecf, QStringLiteral("PERS_CF"));
    m_binding.bind(edenominazione, QStringLiteral("AZ_DENOMINAZIONE"));
    // The seat's comune is bound through ComuneField rather than m_binding, and it uses its own
    // column ID_COMUNE_AZ.
    m_comuni << new ComuneField(ecomuneaz, QStringLiteral("ID_COMUNE_AZ"));
    finish({ecf, edenominazione, ecomuneaz});
}

QString TdlgRichAz::problems() const
{
    // Only the denomination goes to the check; the partita IVA in ecf is not passed to it.
    return RegistryChecks::richiedenteSoggetto(edenominazione->text());
}

} // namespace zol
