/*
 * Builds the filing window's two tool bars, its request grid and its bottom progress bar, and
 * wires each command to a handler. Most handlers first check the filing's state with
 * checkFilingGuard. Adding and editing a request open a transaction and hand it to the request
 * editor from filingWindowCalls(); whatever the editor leaves open is rolled back. Copy and file
 * creation run under setWorking(true), which disables the controls and refuses closing until a
 * scope guard switches it off. The copy moves ProgressBar1 directly, while the file creation moves
 * it through a ProgressBarInteraction.
 */
#include "filings/forms/TdlgDenunce.h"

#include "archive/DatasetModel.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "filings/FilingRequests.h"
#include "filings/forms/FilingWindowCalls.h"
#include "filings/forms/ProgressBarInteraction.h"
#include "filings/forms/TdlgSelDenuncia.h"
#include "forms/DataGrid.h"
#include "forms/Guarded.h"
#include "forms/ListRefresh.h"
#include "interaction/Interaction.h"

#include <QCloseEvent>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zol {
namespace {

// Caption of the message boxes this window opens itself.
const QString kTitle = QStringLiteral("ZOL");

// The columns of the request list: the request's own fields, then its applicant's.
const QStringList kFields = {QStringLiteral("TIPO_REC"),     QStringLiteral("NUMERO_PROTOCOLLO"),
                             QStringLiteral("INDIRIZZO"),    QStringLiteral("lkCodFisRich"),
                             QStringLiteral("lkCognomeRich"), QStringLiteral("lkNomeRich"),
                             QStringLiteral("lkDenomAz")};
// Paired by position with kFields: each header names the field at the same index.
const QStringList kHeaders = {QStringLiteral("TR"),         QStringLiteral("Protocollo"),
                              QStringLiteral("Indirizzo immobile"), QStringLiteral("Cod. Fisc."),
                              QStringLiteral("Cognome"),    QStringLiteral("Nome"),
                              QStringLiteral("Azienda/Ditta")};

// Tool bars fixed in place, with text under 24-pixel icons, like the buttons that insertToolButton
// adds.
QToolBar* newToolBar(const QString& name, const QString& accessibleName)
{
    auto* bar = new QToolBar;
    bar->setObjectName(name);
    bar->setAccessibleName(accessibleName);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    return bar;
}

} // namespace

TdlgDenunce::TdlgDenunce(Tdm& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgDenunce"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    ToolBar1 = newToolBar(QStringLiteral("ToolBar1"), QStringLiteral("Richieste"));
    ToolBar2 = newToolBar(QStringLiteral("ToolBar2"), QStringLiteral("Denuncia"));
    // Each button takes its icon from the current style.
    auto make = [this](QToolBar* bar, const QString& text, const QString& name, const QString& hint,
                       QStyle::StandardPixmap icon) {
        QToolButton* b = insertToolButton(bar, nullptr, text, name, hint);
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    bNuovaRich = make(ToolBar1, QStringLiteral("&Nuova"), QStringLiteral("bNuovaRich"),
                      QStringLiteral("Aggiunge una nuova richiesta alla denuncia"), QStyle::SP_FileIcon);
    bEditRich = make(ToolBar1, QStringLiteral("&Modifica"), QStringLiteral("bEditRich"),
                     QStringLiteral("Modifica la richiesta selezionata"), QStyle::SP_FileDialogDetailedView);
    bElimRich = make(ToolBar1, QStringLiteral("&Elimina"), QStringLiteral("bElimRich"),
                     QStringLiteral("Elimina la richiesta selezionata"), QStyle::SP_TrashIcon);
    bStampa = make(ToolBar1, QStringLiteral("S&tampa"), QStringLiteral("bStampa"),
                   QStringLiteral("Stampa la denuncia con le sue richieste"), QStyle::SP_FileDialogContentsView);
    bAggiorna = make(ToolBar1, QStringLiteral("A&ggiorna"), QStringLiteral("bAggiorna"), refreshHint(),
                     QStyle::SP_BrowserReload);
    bUscita = make(ToolBar1, QStringLiteral("&Uscita"), QStringLiteral("bUscita"),
                   QStringLiteral("Chiude la finestra della denuncia"), QStyle::SP_DialogCloseButton);
    btnCopiaIn = make(ToolBar2, QStringLiteral("&Copia in..."), QStringLiteral("btnCopiaIn"),
                      QStringLiteral("Copia le richieste selezionate in un'altra denuncia dello stesso anno"),
                      QStyle::SP_ArrowForward);
    btnCreaFile = make(ToolBar2, QStringLiteral("Crea &file"), QStringLiteral("btnCreaFile"),
                       QStringLiteral("Crea il file da trasmettere all'Agenzia delle Entrate"),
                       QStyle::SP_DialogSaveButton);
    // The check of every request of the filing, just before the creation of its file.
    QToolButton* bVerifica =
        insertToolButton(ToolBar2, btnCreaFile, QStringLiteral("&Verifica"), QStringLiteral("bVerifica"),
                         QStringLiteral("Controlla tutte le richieste della denuncia prima di creare il file"));
    bVerifica->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    bInfo = make(ToolBar2, QStringLiteral("&Info sul file"), QStringLiteral("bInfo"),
                 QStringLiteral("Indica il file creato dalla denuncia"), QStyle::SP_MessageBoxInformation);
    AdvGlowButton1 = make(ToolBar2, QStringLiteral("Cambio &anno"), QStringLiteral("AdvGlowButton1"),
                          QStringLiteral("Sposta la denuncia in un altro anno"), QStyle::SP_MediaSkipForward);

    gridRichieste = new DataGrid;
    gridRichieste->setObjectName(QStringLiteral("gridRichieste"));
    gridRichieste->setAccessibleName(QStringLiteral("Elenco delle richieste"));
    gridRichieste->setDataset(&m_dm.ttRICHIESTE, kFields, kHeaders);
    // Multi-selection feeds only selectedRequestIds; the other commands act on ttRICHIESTE's
    // current row.
    gridRichieste->setMultiSelection(true);
    gridRichieste->setColumnWidths({36, 120, 240, 150, 150, 130});
    gridRichieste->setToolTip(QStringLiteral("Le richieste della denuncia. Fare doppio clic (o premere Invio) per "
                                             "modificare una richiesta;\ntenere premuto CTRL per selezionarne più "
                                             "d'una da copiare in un'altra denuncia."));

    // Starts with no text shown. The copy later sets its range to the number of requests, and the
    // file creation puts it back to 0..100.
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Avanzamento"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // Kept to a single line of text in height.
    ProgressBar1->setMaximumHeight(fontMetrics().height() + 6);

    auto* bars = new QHBoxLayout;
    bars->setSpacing(12);
    bars->addWidget(ToolBar1);
    bars->addWidget(ToolBar2);
    bars->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bars);
    layout->addWidget(gridRichieste, 1);
    layout->addWidget(ProgressBar1);
    resize(1000, 600);

    connect(bNuovaRich, &QToolButton::clicked, this, guarded(m_dm, [this] { bNuovaRichClick(); }));
    connect(bEditRich, &QToolButton::clicked, this, guarded(m_dm, [this] { bEditRichClick(); }));
    connect(bElimRich, &QToolButton::clicked, this, guarded(m_dm, [this] { bElimRichClick(); }));
    connect(bStampa, &QToolButton::clicked, this, guarded(m_dm, [this] { bStampaClick(); }));
    installRefresh(this, {gridRichieste}, guarded(m_dm, [this] { bAggiornaClick(); }), bAggiorna);
    connect(bUscita, &QToolButton::clicked, this, [this] { bUscitaClick(); });
    connect(btnCopiaIn, &QToolButton::clicked, this, guarded(m_dm, [this] { btnCopiaInClick(); }));
    connect(btnCreaFile, &QToolButton::clicked, this, guarded(m_dm, [this] { bCreaFileClick(); }));
    connect(bVerifica, &QToolButton::clicked, this, guarded(m_dm, [this] {
                // The filing is identified by ttDENUNCE's ID_DENUNCIA at the moment of the click.
                filingWindowCalls().checkFiling(m_dm, m_dm.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")), this);
            }));
    connect(bInfo, &QToolButton::clicked, this, guarded(m_dm, [this] { bInfoClick(); }));
    connect(AdvGlowButton1, &QToolButton::clicked, this, guarded(m_dm, [this] { AdvGlowButton1Click(); }));
    // A double click or Enter on a row edits that request, just as bEditRich does.
    connect(gridRichieste, &DataGrid::rowActivated, this, guarded(m_dm, [this] { bEditRichClick(); }));

    // The list first, then the commands in the order they are shown.
    setTabOrder(gridRichieste, bNuovaRich);
    setTabOrder(bNuovaRich, bEditRich);
    setTabOrder(bEditRich, bElimRich);
    setTabOrder(bElimRich, bStampa);
    setTabOrder(bStampa, bAggiorna);
    setTabOrder(bAggiorna, bUscita);
    setTabOrder(bUscita, btnCopiaIn);
    // Tab follows the visible order, so bVerifica comes before btnCreaFile even though it was
    // created after it.
    setTabOrder(btnCopiaIn, bVerifica);
    setTabOrder(bVerifica, btnCreaFile);
    setTabOrder(btnCreaFile, bInfo);
    setTabOrder(bInfo, AdvGlowButton1);
}

TdlgDenunce::~TdlgDenunce() = default;

QToolButton* TdlgDenunce::insertToolButton(QToolBar* bar, QToolButton* before, const QString& text,
                                           const QString& objectName, const QString& hint)
{
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setText(text); // the '&' gives the Alt letter
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus); // reachable with Tab, pressed with Enter or Space
    b->setMinimumWidth(72);
    // Looks for the bar action that hosts before. When before is null or is not on this bar, the
    // button is appended at the end.
    QAction* beforeAction = nullptr;
    if (before) {
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == before)
                beforeAction = a;
    }
    if (beforeAction)
        bar->insertWidget(beforeAction, b);
    else
        bar->addWidget(b);
    return b;
}

void TdlgDenunce::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from minimized, come from the window system. Only shows
    // caused by show() or exec() refresh the caption and the state.
    if (!event->spontaneous())
        FormShow();
}

void TdlgDenunce::FormShow()
{
    // Decided once per showing: a filing that changes state or year while the window is open
    // keeps its caption and its "Copia in..." until the window is opened again.
    Table& d = m_dm.ttDENUNCE;
    setWindowTitle(d.text(QStringLiteral("DESCRIZIONE")));
    // "Copia in..." stays off while STATO is "A"; any other value enables it.
    btnCopiaIn->setEnabled(d.text(QStringLiteral("STATO")) != QLatin1String("A"));
    ProgressBar1->setValue(0);
    // The list shows the order the data set has.
    QHeaderView* h = gridRichieste->horizontalHeader();
    // columnOf gives a negative column when the sort field is not shown in the grid, and then no
    // sort indicator appears.
    const int sorted = gridRichieste->datasetModel()->columnOf(m_dm.ttRICHIESTE.sortField());
    h->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        h->setSortIndicator(sorted, m_dm.ttRICHIESTE.sortOrder());
    gridRichieste->setFocus();
}

void TdlgDenunce::setWorking(bool working)
{
    // The controls are off while the work runs, and the focus with them: the clerk gets it back
    // where it was, so the keyboard goes on working in this window.
    if (working)
        m_focusBeforeWork = focusWidget();
    // closeEvent, reject, bUscitaClick and bAggiornaClick check m_working, because events still
    // arrive while the work repaints.
    m_working = working;
    ToolBar1->setEnabled(!working);
    ToolBar2->setEnabled(!working);
    gridRichieste->setEnabled(!working);
    // m_focusBeforeWork is a QPointer, so a widget destroyed in the meantime is skipped.
    if (!working && m_focusBeforeWork)
        m_focusBeforeWork->setFocus();
}

void TdlgDenunce::closeEvent(QCloseEvent* event)
{
    // Closing through the title bar is refused while work runs, since the running routine still
    // uses this window's bar.
    if (m_working) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TdlgDenunce::reject()
{
    // Escape reaches reject(); ignoring it here keeps the window open during the work.
    if (!m_working)
        QDialog::reject();
}

void TdlgDenunce::bNuovaRichClick()
{
    // The state check comes before any transaction, so a refused operation leaves nothing to undo.
    if (!checkFilingGuard(m_dm, FilingOperation::NewRequest))
        return;
    Table& r = m_dm.ttRICHIESTE;
    const ServerLossWatch lost(m_dm); // a lost server archive is told once, by the data module
    // Every step from here to the editor runs in one transaction, so a failure at any step leaves
    // the archive unchanged.
    if (!m_dm.StartTransaction()) {
        if (!lost.told())
            ui().error(QStringLiteral("Impossibile aggiungere una richiesta.\n") + m_dm.errorString(), kTitle);
        return;
    }
    if (!r.append()) {
        // Read before Rollback so that the message reports the failed append.
        const QString why = r.errorString();
        m_dm.Rollback();
        if (!lost.told())
            ui().error(QStringLiteral("Impossibile aggiungere una richiesta.\n") + why, kTitle);
        return;
    }
    // On cancel the unsaved row is discarded first, then the transaction is ended.
    if (!filingWindowCalls().chooseRequestType(m_dm, this)) {
        r.cancel();
        m_dm.Rollback();
        return;
    }
    // Stored at once, so that its details can refer to it; the editor then works on it in edit.
    if (!r.post() || !r.edit()) {
        const QString why = r.errorString();
        m_dm.Rollback();
        if (!lost.told())
            ui().error(QStringLiteral("Impossibile aggiungere una richiesta.\n") + why, kTitle);
        return;
    }
    filingWindowCalls().editRequest(m_dm, this);
    if (m_dm.InTransaction()) // the editor ends it; nothing may stay half done
        m_dm.Rollback();
}

void TdlgDenunce::bEditRichClick()
{
    Table& r = m_dm.ttRICHIESTE;
    // An empty list returns at once, with neither a state check nor a transaction.
    if (r.isEmpty())
        return;
    if (!checkFilingGuard(m_dm, FilingOperation::EditRequest))
        return;
    const ServerLossWatch lost(m_dm); // a lost server archive is told once, by the data module
    if (!m_dm.StartTransaction()) {
        if (!lost.told())
            ui().error(QStringLiteral("Impossibile modificare la richiesta.\n") + m_dm.errorString(), kTitle);
        return;
    }
    // On failure the new transaction is rolled back at once, before the message.
    if (!r.edit()) {
        const QString why = r.errorString();
        m_dm.Rollback();
        if (!lost.told())
            ui().error(QStringLiteral("Impossibile modificare la richiesta.\n") + why, kTitle);
        return;
    }
    filingWindowCalls().editRequest(m_dm, this);
    // The same cleanup as for a new request: a transaction the editor left open is rolled back.
    if (m_dm.InTransaction())
        m_dm.Rollback();
}

void TdlgDenunce::bElimRichClick()
{
    if (m_dm.ttRICHIESTE.isEmpty())
        return;
    if (!checkFilingGuard(m_dm, FilingOperation::DeleteRequest))
        return;
    // No is the default button, so pressing Enter on the question keeps the request.
    const int answer = ui().message(FilingRequestsText::kDeleteTitle, FilingRequestsText::kDeleteQuestion,
                                    Interaction::Icon::Information, Interaction::Yes | Interaction::No,
                                    Interaction::No);
    // Any answer other than Yes cancels the deletion.
    if (answer != Interaction::Yes)
        return;
    // Only the current row, whatever else is selected.
    DeleteRichiesta(m_dm);
}

void TdlgDenunce::bStampaClick()
{
    if (!checkFilingGuard(m_dm, FilingOperation::Print))
        return;
    filingWindowCalls().printFiling(m_dm);
}

void TdlgDenunce::bUscitaClick()
{
    // Ignored while work runs, like closing the window and pressing Escape.
    if (!m_working)
        accept();
}

QList<qlonglong> TdlgDenunce::selectedRequestIds() const
{
    // Sorting the rows keeps the ids in list order: selecting row 5 and then row 2 gives the ids
    // of rows 2 and 5, in that order.
    QList<int> rows;
    for (const QModelIndex& i : gridRichieste->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<qlonglong> ids;
    const Table& r = m_dm.ttRICHIESTE;
    for (int row : rows)
        ids << r.valueAt(row, QStringLiteral("ID_RICHIESTA")).toLongLong();
    return ids;
}

void TdlgDenunce::selectRequests(const QList<qlonglong>& ids)
{
    const Table& r = m_dm.ttRICHIESTE;
    // A set, so checking a row costs the same however many ids were selected.
    QSet<qlonglong> wanted(ids.begin(), ids.end());
    QItemSelection selection;
    QAbstractItemModel* model = gridRichieste->model();
    const int lastColumn = model->columnCount() - 1;
    // Ids that are no longer in the data set, such as a request removed by another clerk, simply
    // match no row.
    for (int row = 0; row < r.rowCount(); ++row)
        if (wanted.contains(r.valueAt(row, QStringLiteral("ID_RICHIESTA")).toLongLong()))
            selection.select(model->index(row, 0), model->index(row, lastColumn));
    // ClearAndSelect replaces the previous selection instead of adding to it.
    gridRichieste->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TdlgDenunce::bAggiornaClick()
{
    // Nothing is refreshed during work or while the request data set is closed.
    if (m_working || !m_dm.ttRICHIESTE.isActive())
        return;
    // The selection is saved by id before the reread and restored afterwards, since rows may move
    // or disappear.
    const QList<qlonglong> ids = selectedRequestIds();
    BusyCursor busy;
    // A request in edit that cannot be saved has been reported by the data set itself.
    if (!rereadKeepingPlace(gridRichieste, m_dm.ttRICHIESTE, QStringLiteral("ID_RICHIESTA")) &&
        !m_dm.ttRICHIESTE.isEditing())
        ui().error(m_dm.ttRICHIESTE.errorString(), kTitle);
    // Restored even after a failed reread, for whichever ids are still listed.
    selectRequests(ids);
}

void TdlgDenunce::btnCopiaInClick()
{
    if (!checkFilingGuard(m_dm, FilingOperation::CopyRequests))
        return;
    const QList<qlonglong> ids = selectedRequestIds();
    // An empty selection stops here, before the target chooser opens.
    if (ids.isEmpty()) {
        ui().message(kTitle, FilingRequestsText::kNoSelection, Interaction::Icon::Information, Interaction::Ok,
                     Interaction::Ok);
        return;
    }
    qlonglong target = 0;
    {
        // The chooser is destroyed at the end of this block, before the copy starts.
        TdlgSelDenuncia chooser(m_dm, this);
        if (chooser.exec() != QDialog::Accepted)
            return;
        // Read after exec() returns Accepted; done() has closed the chooser's list but left
        // IdDenuncia set.
        target = chooser.IdDenuncia;
    }
    // One step per request: with 3 requests the range is 0..3, and the progress calls show 1, 2
    // and 3 in turn.
    ProgressBar1->setRange(0, int(ids.size()));
    ProgressBar1->setValue(0);
    bool copied = false;
    {
        setWorking(true);
        // Re-enables the window and empties the bar on every way out of the block, an exception
        // included.
        const auto restore = qScopeGuard([this] {
            setWorking(false);
            ProgressBar1->setValue(0);
        });
        // CopyRichieste reports after each request and lets the windows repaint, so the bar moves
        // while the controls stay off.
        copied = CopyRichieste(m_dm, ids, target, [this](int done) { ProgressBar1->setValue(done); });
    }
    // After a success nothing stays selected; after a failure the same ids are selected again, so
    // the copy can be tried again.
    if (copied)
        gridRichieste->selectionModel()->clearSelection();
    else
        selectRequests(ids); // as it was before the copy
    // The focus goes to the list, whatever had it before.
    gridRichieste->setFocus();
}

void TdlgDenunce::bCreaFileClick()
{
    if (!checkFilingGuard(m_dm, FilingOperation::CreateFile))
        return;
    setWorking(true);
    // Declared before onBar, so it runs after onBar's destructor: endProgress clears the bar's
    // text first, then the controls come back and the range returns to 0..100.
    const auto restore = qScopeGuard([this] {
        setWorking(false);
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
    });
    // While onBar lives, the progress that createTransmissionFile reports through ui() moves
    // ProgressBar1, and messages still go to the previous interaction.
    ProgressBarInteraction onBar(ProgressBar1);
    filingWindowCalls().createTransmissionFile(m_dm);
}

void TdlgDenunce::bInfoClick()
{
    // FileInfo runs without a state check of the filing.
    FileInfo(m_dm);
}

void TdlgDenunce::AdvGlowButton1Click()
{
    if (!checkFilingGuard(m_dm, FilingOperation::ChangeYear))
        return;
    // ChangeYear receives only the data module, so it acts on ttDENUNCE's current row.
    ChangeYear(m_dm);
}

} // namespace zol
