/*
 * Dialog for a request's beneficiary link row: an applicant of the registry plus the title under
 * which it benefits. The overrides below are called by LinkDialog. showLink fills the read-only
 * labels and the title drop-down from the link's columns. storePending writes the typed title back
 * to the link. takeEntry puts a found, created or listed applicant into the link. problems names
 * what must still be set before the link can be saved. The title is the only field typed here; the
 * applicant's data come from the lk columns of the link.
 */
#include "requests/forms/TdlgBeneficiario.h"

#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/FormLayout.h"
#include "interaction/Interaction.h"
#include "registries/forms/RegistryOperations.h"
#include "requests/forms/RequestFormKit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace zol {

// The base gets the link table dm.ttBENEFICIARI, the applicant search kind and the dialog's names
// and texts; this constructor only fills the fields grid the base offers.
TdlgBeneficiario::TdlgBeneficiario(Tdm& dm, QWidget* parent)
    : LinkDialog(dm, dm.ttBENEFICIARI, QuickSearchKind::Richiedente,
                 {QStringLiteral("dlgBeneficiario"), QStringLiteral("Scheda beneficiario"),
                  QStringLiteral("Dati di dettaglio del beneficiario"), QStringLiteral("Codice &fiscale:"),
                  QStringLiteral("richsearch"), 16, QStringLiteral("findRichiedente"),
                  QStringLiteral("Seleziona da &Elenco")},
                 parent)
{
    // The labels are made without a parent; adding them to the layouts below reparents them to the
    // dialog.
    lCodFis = valueLabel(QStringLiteral("lCodFis"), QStringLiteral("Codice fiscale del beneficiario"));
    QFont bold = lCodFis->font();
    bold.setBold(true);
    lCodFis->setFont(bold);
    lCognome = valueLabel(QStringLiteral("lCognome"), QStringLiteral("Cognome"));
    lNome = valueLabel(QStringLiteral("lNome"), QStringLiteral("Nome"));
    lSesso = valueLabel(QStringLiteral("lSesso"), QStringLiteral("Sesso"));
    lDenominazione = valueLabel(QStringLiteral("lDenominazione"), QStringLiteral("Denominazione"));

    // Both groups are always laid out, and showLink sets every label in them from the link.
    auto* persona = new QGroupBox(QStringLiteral("Persona fisica:"));
    auto* pg = new QGridLayout(persona);
    pg->addWidget(new QLabel(QStringLiteral("Cognome")), 0, 0);
    pg->addWidget(lCognome, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Nome")), 1, 0);
    pg->addWidget(lNome, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("Sesso")), 2, 0);
    pg->addWidget(lSesso, 2, 1);
    pg->setColumnStretch(1, 1);
    auto* altro = new QGroupBox(QStringLiteral("Persona non fisica:"));
    auto* ag = new QGridLayout(altro);
    ag->addWidget(new QLabel(QStringLiteral("Denominazione")), 0, 0);
    ag->addWidget(lDenominazione, 0, 1);
    ag->setColumnStretch(1, 1);

    qualifica = new CodeCombo;
    qualifica->setObjectName(QStringLiteral("qualifica"));
    qualifica->setCodes(comboCodes(CodeLists::List::QualificaRichiedente));

    QGridLayout* g = fieldsGrid();
    g->addWidget(new QLabel(QStringLiteral("Codice fiscale / P. IVA")), 0, 0);
    g->addWidget(lCodFis, 0, 1);
    g->addWidget(persona, 1, 0, 1, 2);
    g->addWidget(altro, 2, 0, 1, 2);
    g->addWidget(fieldLabel(QStringLiteral("&Qualifica:"), qualifica), 3, 0);
    g->addWidget(qualifica, 3, 1);
    g->setColumnStretch(1, 1);
    finishLayout(qualifica);
}

void TdlgBeneficiario::showLink()
{
    // Every label is read from the link row, so after takeEntry changes the applicant, a new
    // showLink shows its data. An empty column empties its label.
    lCodFis->setText(m_link.text(QStringLiteral("lkCODFIS")));
    lCognome->setText(m_link.text(QStringLiteral("lkCOGN")));
    lNome->setText(m_link.text(QStringLiteral("lkNOME")));
    lSesso->setText(m_link.text(QStringLiteral("lkSESSO")));
    lDenominazione->setText(m_link.text(QStringLiteral("lkAZDENOM")));
    qualifica->setCode(m_link.text(QStringLiteral("QUALIFICA")));
}

bool TdlgBeneficiario::storePending()
{
    // The applicant is set only through takeEntry, so the title is the only pending input.
    m_link.setValue(QStringLiteral("QUALIFICA"), qualifica->code());
    return true;
}

QStringList TdlgBeneficiario::problems() const
{
    QStringList p;
    // An id of zero or below counts as no applicant chosen.
    if (m_link.integer(QStringLiteral("ID_RICHIEDENTE")) <= 0)
        p << QStringLiteral("Persona fisica o giuridica: scelta obbligatoria");
    // The check reads the link rather than the drop-down, so a title chosen on screen counts only
    // after storePending has written it.
    if (m_link.text(QStringLiteral("QUALIFICA")).isEmpty())
        p << QStringLiteral("Qualifica: campo obbligatorio");
    return p;
}

// The second argument is not used for a beneficiary.
void TdlgBeneficiario::takeEntry(qlonglong id, qlonglong)
{
    // The title chosen so far stays chosen while the entry is shown again.
    m_link.setValue(QStringLiteral("QUALIFICA"), qualifica->code());
    m_link.setValue(QStringLiteral("ID_RICHIEDENTE"), id);
}

qlonglong TdlgBeneficiario::createEntry(const QString& code, qlonglong*)
{
    // Returns 0 when NewRichiedenteFromCode fails. Otherwise the id is read from the current row
    // of the applicant table, which holds the entry just made.
    if (!NewRichiedenteFromCode(m_dm, this, code))
        return 0;
    return m_dm.ttRICHIEDENTI.integer(QStringLiteral("ID_RICHIEDENTE"));
}

qlonglong TdlgBeneficiario::chooseFromList(qlonglong*)
{
    // The municipality out-pointer is left untouched. The result is whatever SelectedId gives
    // after the list.
    SelectFromList(m_dm, this, QStringLiteral("R"));
    return SelectedId();
}

} // namespace zol
