/*
 * Builds the editor of an executing company on the current row of the IMPRESE view: a name box, a
 * VAT number box and a municipality chooser limited to Italian municipalities, each set out as a
 * labelled row. The two boxes are bound to DENOMINAZIONE and PARTITA_IVA and the chooser to
 * ID_COMUNE through a ComuneField; problems() passes the name and the chosen municipality's id to
 * RegistryChecks.
 */
#include "registries/forms/TdlgImpresa.h"

#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "forms/UpperCaseEdit.h"
#include "registries/RegistryChecks.h"

namespace zol {

TdlgImpresa::TdlgImpresa(Tdm& dm, QWidget* parent)
    : RegistryEditor(dm, dm.ttIMPRESE, QStringLiteral("dlgImpresa"), QStringLiteral("Impresa esecutrice"),
                     QStringLiteral("Dati Impresa"), parent)
{
    edenominazione = new UpperCaseEdit(50);
    edenominazione->setObjectName(QStringLiteral("edenominazione"));
    epiva = new UpperCaseEdit(11);
    epiva->setObjectName(QStringLiteral("epiva"));
    ecomune = new ComuneChooser;
    ecomune->setObjectName(QStringLiteral("ecomune"));
    ecomune->load(dm, ComuniScope::Italian);
    clearComuneOnDelete(ecomune);

    addRow(QStringLiteral("&Denominazione:"), edenominazione);
    addRow(QStringLiteral("&P.Iva"), epiva);
    addRow(QStringLiteral("Sede- &Comune:"), ecomune);
    const QFontMetrics fm(font());
    // The width fits twelve M's plus 16 pixels, one character more than the 11 the box is built
    // with.
    epiva->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("MMMMMMMMMMMM")) + 16);

    m_binding.bind(edenominazione, QStringLiteral("DENOMINAZIONE"));
    m_binding.bind(epiva, QStringLiteral("PARTITA_IVA"));
    m_comuni << new ComuneField(ecomune, QStringLiteral("ID_COMUNE"));
    finish({edenominazione, epiva, ecomune});
}

QString TdlgImpresa::problems() const
{
    // first() is the ComuneField appended in the constructor, and its value is read as a 64-bit
    // municipality id.
    return RegistryChecks::impresa(edenominazione->text(), m_comuni.first()->value().toLongLong());
}

} // namespace zol
