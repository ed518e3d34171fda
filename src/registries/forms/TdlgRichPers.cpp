/*
 * Builds the editor of an applicant who is a natural person, on the RICHIEDENTI row, with six data
 * fields bound to their columns. A compute button beside the code fills the codice fiscale from
 * surname, name, sex, birth date and the code of the birth comune. The button only writes into the
 * edit and nothing more. Checks on save come from problems(), which hands them to RegistryChecks.
 */
#include "registries/forms/TdlgRichPers.h"

#include "archive/Tdm.h"
#include "fiscal/CodiceFiscale.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/DateField.h"
#include "forms/UpperCaseEdit.h"

#include <QLabel>
#include "registries/RegistryChecks.h"

#include <QToolButton>

namespace zol {

TdlgRichPers::TdlgRichPers(Tdm& dm, QWidget* parent)
    : RegistryEditor(dm, dm.ttRICHIEDENTI, QStringLiteral("dlgRichPers"), QStringLiteral("Richiedente - Persona Fisica"),
                     QStringLiteral("Dati del richiedente"), parent)
{
    ecognome = new UpperCaseEdit(26);
    ecognome->setObjectName(QStringLiteral("ecognome"));
    enome = new UpperCaseEdit(25);
    enome->setObjectName(QStringLiteral("enome"));
    ecomune = new ComuneChooser;
    ecomune->setObjectName(QStringLiteral("ecomune"));
    // A person may be born abroad: the foreign states are offered too.
    ecomune->load(dm, ComuniScope::WithForeignStates);
    clearComuneOnDelete(ecomune);
    edatanascita = new DateField;
    edatanascita->setObjectName(QStringLiteral("edatanascita"));
    cbsesso = new CodeCombo;
    cbsesso->setObjectName(QStringLiteral("cbsesso"));
    // The blank first entry lets a record be left with no sex chosen.
    cbsesso->setCodes({{QString(), QString()},
                       {QStringLiteral("M"), QStringLiteral("Maschile")},
                       {QStringLiteral("F"), QStringLiteral("Femminile")}});
    ecodfis = new UpperCaseEdit(16);
    ecodfis->setObjectName(QStringLiteral("ecodfis"));
    bCalcolaCF = new QToolButton;
    bCalcolaCF->setObjectName(QStringLiteral("bCalcolaCF"));
    bCalcolaCF->setText(QStringLiteral("C&alcola"));
    bCalcolaCF->setAccessibleName(QStringLiteral("Calcola il codice fiscale"));
    bCalcolaCF->setToolTip(QStringLiteral("Calcola il codice fiscale dai dati anagrafici"));
    connect(bCalcolaCF, &QToolButton::clicked, this, &TdlgRichPers::dxDBButtonEdit1ButtonClick);

    addRow(QStringLiteral("&Cognome:"), ecognome);
    addRow(QStringLiteral("N&ome:"), enome);
    addRow(QStringLiteral("Na&to a:"), ecomune);
    addNote(comuneNote());
    addRow(QStringLiteral("In &data:"), edatanascita);
    addRow(QStringLiteral("S&esso:"), cbsesso);
    // The compute button shares the row of the code edit, so it sits right beside the field it
    // fills.
    addRow(QStringLiteral("Cod.&Fis.:"), ecodfis, bCalcolaCF);
    const QFontMetrics fm(font());
    edatanascita->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    cbsesso->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("Femminile")) + 48);

    m_binding.bind(ecognome, QStringLiteral("PERS_COGNOME"));
    m_binding.bind(enome, QStringLiteral("PERS_NOME"));
    m_binding.bind(edatanascita, QStringLiteral("PERS_DNASCITA"));
    m_binding.bind(cbsesso, QStringLiteral("PERS_SESSO"));
    m_binding.bind(ecodfis, QStringLiteral("PERS_CF"));
    m_comuni << new ComuneField(ecomune, QStringLiteral("ID_COMUNE"));
    finish({ecognome, enome, ecomune, edatanascita, cbsesso, ecodfis, bCalcolaCF});
}

void TdlgRichPers::dxDBButtonEdit1ButtonClick()
{
    // This is the only ComuneField, the one added in the constructor for ID_COMUNE. A value of
    // zero or less means no comune was chosen, and the code is then left untouched.
    const QVariant comune = m_comuni.first()->value();
    if (comune.toLongLong() <= 0)
        return;
    QString codice;
    // The comune's code is found by id in the list the chooser loaded. If no entry matches, codice
    // stays empty and is passed on empty.
    for (const Comune& c : ecomune->comuni())
        if (c.id == comune.toLongLong())
            codice = c.codice;
    const QDate nascita = edatanascita->date();
    // With no valid birth date nothing is written either, so an incomplete form keeps whatever
    // code the edit already held.
    if (!nascita.isValid())
        return;
    // Surname, name and sex code all pass through toUpperAsciiLetters before the calculation, and
    // the date passes through DataPerCodiceFiscale.
    ecodfis->setText(CalcolaCodiceFiscale(toUpperAsciiLetters(ecognome->text()), toUpperAsciiLetters(enome->text()),
                                          toUpperAsciiLetters(cbsesso->code()), DataPerCodiceFiscale(nascita),
                                          codice));
}

QString TdlgRichPers::problems() const
{
    // Besides the parsed date, the check is told whether the date field holds any text at all.
    return RegistryChecks::richiedentePersona(ecognome->text(), enome->text(), edatanascita->date(),
                                              !edatanascita->isEmpty(), cbsesso->code());
}

} // namespace zol
