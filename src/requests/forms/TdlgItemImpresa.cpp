/*
 * Dialog for a request's company link: a registry company found by its code, created, or picked
 * from a list, together with the municipality of its seat as kept on the link. Two signal handlers
 * write the municipality into the link's ID_COMUNE as soon as it is chosen or emptied, and
 * storePending settles any text still typed, so the link and not the registry carries it. showLink
 * puts the link into the labels and the chooser. problems asks for both a company and a
 * municipality. The list of municipalities is loaded at the first successful showing only.
 */
#include "requests/forms/TdlgItemImpresa.h"

#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "forms/FormLayout.h"
#include "forms/UpperCaseEdit.h"
#include "registries/forms/RegistryOperations.h"
#include "requests/forms/RequestFormKit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace zol {

TdlgItemImpresa::TdlgItemImpresa(Tdm& dm, QWidget* parent)
    : LinkDialog(dm, dm.ttMDIMPR, QuickSearchKind::Impresa,
                 {QStringLiteral("dlgItemImpresa"), QStringLiteral("Scheda Impresa Esecutrice"),
                  QStringLiteral("Scheda Impresa Esecutrice"), QStringLiteral("&Partita IVA:"),
                  QStringLiteral("impsearch"), 11, QStringLiteral("findImpresa"),
                  QStringLiteral("Seleziona da &elenco")},
                 parent)
{
    lPartitaIva = valueLabel(QStringLiteral("lPartitaIva"), QStringLiteral("Partita IVA dell'impresa"));
    QFont bold = lPartitaIva->font();
    bold.setBold(true);
    lPartitaIva->setFont(bold);
    lDenominazione = valueLabel(QStringLiteral("lDenominazione"), QStringLiteral("Denominazione"));
    ecomune = new ComuneChooser;
    ecomune->setObjectName(QStringLiteral("ecomune"));
    lCodComune = valueLabel(QStringLiteral("lCodComune"), QStringLiteral("Codice del comune"));
    // The code label sits in a narrow third column of the grid.
    lCodComune->setMinimumWidth(50);
    // A municipality chosen (or the field emptied) changes the link at once: only the link.
    connect(ecomune, &ComuneChooser::comuneChosen, this, [this](const Comune& c) {
        // The chosen id is stored at once, so showComuneCode and problems see it even before
        // storePending runs.
        m_link.setValue(QStringLiteral("ID_COMUNE"), c.id);
        showComuneCode();
    });
    connect(ecomune->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only emptied text clears the id. Other typing keeps the last chosen municipality until
        // storePending judges the text.
        if (text.trimmed().isEmpty())
            m_link.setValue(QStringLiteral("ID_COMUNE"), QVariant());
        showComuneCode();
    });

    QGridLayout* g = fieldsGrid();
    g->addWidget(new QLabel(QStringLiteral("Partita IVA")), 0, 0);
    g->addWidget(lPartitaIva, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Denominazione")), 1, 0);
    g->addWidget(lDenominazione, 1, 1, 1, 2);
    g->setRowMinimumHeight(2, 8);
    g->addWidget(fieldLabel(QStringLiteral("&Comune della sede legale:"), ecomune), 3, 0);
    g->addWidget(ecomune, 3, 1);
    g->addWidget(lCodComune, 3, 2);
    g->setColumnStretch(1, 1);
    finishLayout(ecomune);
}

void TdlgItemImpresa::FormShow()
{
    // The result of load is kept, so a load that failed is tried again at the next showing.
    if (!m_comuniLoaded)
        m_comuniLoaded = ecomune->load(m_dm, ComuniScope::Italian);
    // The search field keeps the code typed at the previous use.
    showLink();
    searchField()->setFocus(Qt::OtherFocusReason);
}

void TdlgItemImpresa::showLink()
{
    lPartitaIva->setText(m_link.text(QStringLiteral("lkPI")));
    lDenominazione->setText(m_link.text(QStringLiteral("lkDENOM")));
    const qlonglong id = m_link.integer(QStringLiteral("ID_COMUNE"));
    // An id of zero or below empties the chooser instead of selecting anything.
    if (id > 0)
        ecomune->setComuneId(id);
    else
        ecomune->clearComune();
    showComuneCode();
}

void TdlgItemImpresa::showComuneCode()
{
    const Comune c = ecomune->comune();
    // When the chooser holds no valid municipality, for example one the list does not offer, the
    // code shown is the link's lkCODCOMUNE.
    lCodComune->setText(c.isValid() ? c.codice : m_link.text(QStringLiteral("lkCODCOMUNE")));
}

bool TdlgItemImpresa::storePending()
{
    // A name typed but not chosen is no municipality; a municipality the list does not offer
    // (the chooser shows nothing) stays as the link holds it.
    const Comune c = ecomune->comune();
    // There are three cases. A valid choice stores its id. Text with no match clears the id, so
    // problems reports the municipality as missing. Empty text leaves the link's id as it was.
    if (c.isValid())
        m_link.setValue(QStringLiteral("ID_COMUNE"), c.id);
    else if (!ecomune->currentText().trimmed().isEmpty())
        m_link.setValue(QStringLiteral("ID_COMUNE"), QVariant());
    return true;
}

QStringList TdlgItemImpresa::problems() const
{
    QStringList p;
    // Both checks treat a value below 1 as not set, which also covers the 0 that takeEntry may
    // store.
    if (m_link.integer(QStringLiteral("ID_IMPRESA")) < 1)
        p << QStringLiteral("Impresa: scelta obbligatoria");
    if (m_link.integer(QStringLiteral("ID_COMUNE")) < 1)
        p << QStringLiteral("Comune della sede: campo obbligatorio");
    return p;
}

void TdlgItemImpresa::takeEntry(qlonglong id, qlonglong idComune)
{
    m_link.setValue(QStringLiteral("ID_IMPRESA"), id);
    // A company with no municipality (idComune 0 or below) gets 0 rather than null, and problems
    // still reports that as missing.
    m_link.setValue(QStringLiteral("ID_COMUNE"), idComune > 0 ? QVariant(idComune) : QVariant(0));
}

qlonglong TdlgItemImpresa::createEntry(const QString& code, qlonglong* idComune)
{
    if (!NewImpresaFromCode(m_dm, this, code))
        return 0;
    *idComune = m_dm.ttIMPRESE.integer(QStringLiteral("ID_COMUNE"));
    return m_dm.ttIMPRESE.integer(QStringLiteral("ID_IMPRESA"));
}

qlonglong TdlgItemImpresa::chooseFromList(qlonglong* idComune)
{
    SelectFromList(m_dm, this, QStringLiteral("I"));
    *idComune = SelectedIdComune();
    return SelectedId();
}

} // namespace zol
