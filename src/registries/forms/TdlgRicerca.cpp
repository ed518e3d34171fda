/*
 * A modal search over the three registries: the user picks a kind (applicant, professional or
 * company) and types a surname or company name and a fiscal code or VAT number, and Cerca hands
 * these to RegistrySearch, which fills the data module's query Q1 that the results grid shows.
 * Activating a result finds the entry by its id in its registry's table view, puts that row in
 * edit and opens the registry's own editor. Q1 is closed when the result is cleared, when the
 * dialog is shown afresh and when it closes. Cerca and the row activation run through guarded with
 * the data module.
 */
#include "registries/forms/TdlgRicerca.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryForms.h"
#include "registries/forms/RegistryOperations.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zol {

TdlgRicerca::TdlgRicerca(Tdm& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgRicerca"));
    setWindowTitle(QStringLiteral("Ricerca in anagrafica"));
    setModal(true);

    auto* cosa = new QGroupBox(QStringLiteral("Cosa cercare"));
    cosa->setObjectName(QStringLiteral("rgCosa"));
    rbRichiedente = new QRadioButton(QStringLiteral("&Richiedente"));
    rbRichiedente->setObjectName(QStringLiteral("rbRichiedente"));
    rbProfessionista = new QRadioButton(QStringLiteral("&Professionista"));
    rbProfessionista->setObjectName(QStringLiteral("rbProfessionista"));
    rbImpresa = new QRadioButton(QStringLiteral("&Impresa esecutrice"));
    rbImpresa->setObjectName(QStringLiteral("rbImpresa"));
    // The group makes the three kinds exclusive; showEvent turns that off for a moment so all
    // three can be unchecked.
    m_group = new QButtonGroup(this);
    auto* cosaLayout = new QHBoxLayout(cosa);
    for (QRadioButton* r : {rbRichiedente, rbProfessionista, rbImpresa}) {
        m_group->addButton(r);
        cosaLayout->addWidget(r);
    }
    cosaLayout->addStretch();

    ecognome = new UpperCaseEdit(50);
    ecognome->setObjectName(QStringLiteral("ecognome"));
    ecodfisc = new UpperCaseEdit(16);
    ecodfisc->setObjectName(QStringLiteral("ecodfisc"));
    auto* boxes = new QGridLayout;
    boxes->addWidget(fieldLabel(QStringLiteral("&Cognome/Denom:"), ecognome), 0, 0);
    boxes->addWidget(ecognome, 0, 1);
    boxes->addWidget(fieldLabel(QStringLiteral("Codice &Fiscale / P.I.:"), ecodfisc), 1, 0);
    boxes->addWidget(ecodfisc, 1, 1);

    bCerca = registryButton(QStringLiteral("C&erca"), QStringLiteral("bCerca"));
    bCerca->setToolTip(QStringLiteral("<b>Esecuzione ricerca</b><br>Cerca gli elementi in archivio in base ai criteri "
                                      "selezionati.<br><br>Una volta eseguita la ricerca basta fare &lt;doppio "
                                      "clic&gt; su uno degli elementi trovati per aprire la corrispondente scheda."));
    bPulisci = registryButton(QStringLiteral("P&ulisci"), QStringLiteral("bPulisci"));
    bPulisci->setToolTip(QStringLiteral("<b>Azzera ricerca</b><br>Azzera il risultato della ricerca"));
    bChiudi = registryButton(QStringLiteral("C&hiudi"), QStringLiteral("bChiudi"));
    connect(bCerca, &QPushButton::clicked, this, guarded(m_dm, [this] { bCercaClick(); }));
    connect(bPulisci, &QPushButton::clicked, this, [this] { bPulisciClick(); });
    connect(bChiudi, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bCerca);
    buttons->addWidget(bPulisci);
    buttons->addStretch();

    lblTrovati = new QLabel;
    lblTrovati->setObjectName(QStringLiteral("lblTrovati"));
    lblTrovati->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    gridRisultati = new DataGrid;
    gridRisultati->setObjectName(QStringLiteral("gridRisultati"));
    gridRisultati->setAccessibleName(QStringLiteral("Nominativi trovati"));
    // The grid shows Q1's CODFISC and NOME columns; TIPO and ID, which gridDblClick reads from the
    // current row, are not shown.
    gridRisultati->setDataset(&m_dm.Q1, {QStringLiteral("CODFISC"), QStringLiteral("NOME")},
                              {QStringLiteral("Codice Fiscale / P.IVA"), QStringLiteral("Cognome / Denominazione")});
    gridRisultati->setColumnWidths({170});
    connect(gridRisultati, &DataGrid::rowActivated, this, guarded(m_dm, [this] { gridDblClick(); }));

    auto* criteria = new QVBoxLayout;
    criteria->addWidget(cosa);
    criteria->addLayout(boxes);
    auto* head = new QHBoxLayout;
    head->addLayout(criteria, 1);
    head->addLayout(buttons);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(bChiudi);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(lblTrovati);
    top->addWidget(gridRisultati, 1);
    top->addLayout(foot);
    resize(640, 520);

    setDefaultButton(bCerca);
    // Each pair of neighbours is linked in turn: the three kinds, the two boxes, Cerca, Pulisci,
    // the grid and Chiudi last.
    QWidget* order[] = {rbRichiedente, rbProfessionista, rbImpresa, ecognome, ecodfisc,
                        bCerca,        bPulisci,         gridRisultati, bChiudi};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TdlgRicerca::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a window restored from
    // minimised; only a show made by the program resets the search.
    if (event->spontaneous())
        return;
    // Every opening starts afresh: no result, no kind chosen, empty boxes.
    bPulisciClick();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is turned
    // off while all three are cleared and turned on again after.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
    ecognome->clear();
    ecodfisc->clear();
    lblTrovati->clear();
    rbRichiedente->setFocus();
}

void TdlgRicerca::done(int result)
{
    // done() is reached by accept and reject alike, Chiudi included, so every way out closes Q1.
    m_dm.Q1.close();
    QDialog::done(result);
}

// With no button checked the result is a null QChar, which is passed to the search as it is.
QChar TdlgRicerca::kind() const
{
    if (rbRichiedente->isChecked())
        return QLatin1Char('R');
    if (rbProfessionista->isChecked())
        return QLatin1Char('P');
    if (rbImpresa->isChecked())
        return QLatin1Char('I');
    return {};
}

void TdlgRicerca::bCercaClick()
{
    using RegistrySearch::Outcome;
    BusyCursor busy;
    switch (RegistrySearch::search(m_dm.Q1, kind(), ecognome->text(), ecodfisc->text())) {
    case Outcome::NoKind:
        ui().information(RegistrySearch::kNoKind, windowTitle());
        return;
    case Outcome::NoCriteria:
        ui().information(RegistrySearch::kNoCriteria, windowTitle());
        return;
    // The count is cleared so an earlier count is not left beside a failed search.
    case Outcome::Failed:
        ui().error(QStringLiteral("La ricerca non è riuscita:\n%1").arg(m_dm.Q1.errorString()), windowTitle());
        lblTrovati->clear();
        return;
    case Outcome::Found:
        lblTrovati->setText(RegistrySearch::countText(m_dm.Q1.rowCount()));
        // The first row of the result becomes current, the row gridDblClick reads when a result is
        // activated without moving.
        m_dm.Q1.first();
        return;
    }
}

void TdlgRicerca::bPulisciClick()
{
    // Only the query and the count are cleared; the chosen kind and the two boxes keep what was
    // typed.
    m_dm.Q1.close();
    lblTrovati->clear();
}

void TdlgRicerca::gridDblClick()
{
    Query& q = m_dm.Q1;
    // Nothing is opened without an open, non-empty result standing on a row (recNo below 0 means
    // none).
    if (!q.isActive() || q.isEmpty() || q.recNo() < 0)
        return;
    // TIPO picks the registry: R, P or I, each with its table view, key column and editor; any
    // other value opens nothing.
    const QString tipo = q.text(QStringLiteral("TIPO"));
    const qlonglong id = q.integer(QStringLiteral("ID"));
    Table* table = nullptr;
    QString key;
    std::function<bool(Tdm&, QWidget*)> edit;
    if (tipo == QLatin1String("R")) {
        table = &m_dm.ttRICHIEDENTI;
        key = QStringLiteral("ID_RICHIEDENTE");
        edit = EditRichiedente;
    } else if (tipo == QLatin1String("P")) {
        table = &m_dm.ttPROFESSIONISTI;
        key = QStringLiteral("ID_PROFESSIONISTA");
        edit = EditProfessionista;
    } else if (tipo == QLatin1String("I")) {
        table = &m_dm.ttIMPRESE;
        key = QStringLiteral("ID_IMPRESA");
        edit = EditImpresa;
    } else {
        return;
    }
    // When the table view is closed or no entry has that id, nothing is opened and no message is
    // shown.
    if (!table->isActive() || !table->locate(key, id))
        return;
    // The row is put in edit here before the editor runs; when the table refuses, its reason is
    // shown under this dialog's title.
    if (!table->edit()) {
        ui().error(table->errorString(), windowTitle());
        return;
    }
    // The editor's result is not used: the search result is not read again after the edit.
    edit(m_dm, this);
}

} // namespace zol
