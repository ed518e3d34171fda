/*
 * Modal editor of one request, built from five pages and a tool bar whose three exit buttons are
 * the only ways out. It works inside the transaction its caller began. Saving writes the pages
 * back, runs two stages of checks, posts the request row and commits. Leaving without saving rolls
 * back and returns to the request shown at the opening. Every button and F5 runs through
 * runHandler, which afterwards checks for a lost server or a vanished transaction and then either
 * resumes in a new transaction or abandons. m_finished marks that the transaction is settled;
 * finish sets it, and after that every handler is ignored and the dialog may close.
 */
#include "requests/forms/TdlgRichiesta.h"

#include "archive/Tdm.h"
#include "forms/ConflictPrompt.h"
#include "forms/Guarded.h"
#include "forms/Keyboard.h"
#include "forms/ListRefresh.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"
#include "registries/forms/RegistryOperations.h"
#include "requests/CodeLists.h"
#include "requests/RequestOperations.h"
#include "requests/forms/PageBeneficiari.h"
#include "requests/forms/PageCatasto.h"
#include "requests/forms/PageProfImprese.h"
#include "requests/forms/PageRichiedente.h"
#include "requests/forms/PageRichiesta.h"
#include "requests/forms/RequestEntry.h"
#include "requests/forms/RequestFormKit.h"

#include <QCloseEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zol {

namespace {

// Returns the caption of the type entry whose code equals tipo. An unknown code gets the caption
// of the list's entry at index 1, or a default entry's caption if the list is shorter.
QString captionOf(const QString& tipo)
{
    for (const CodeLists::Entry& e : CodeLists::entries(CodeLists::List::TipoRec))
        if (e.code == tipo)
            return e.caption;
    return CodeLists::entries(CodeLists::List::TipoRec).value(1).caption;
}

// Used when the save failed but the transaction is still open, so the user can try again.
const QString kKeptInForm = QStringLiteral(
    "I dati scritti restano nella scheda: è possibile riprovare con \"Salva ed esci\" oppure uscire con \"Esci "
    "senza salvare\".");
// Used when the transaction is gone, so the editor must close.
const QString kUndone = QStringLiteral(
    "L'archivio ha annullato tutte le modifiche fatte dall'apertura della scheda (o dall'ultimo \"Salva e "
    "continua\"): la scheda viene chiusa.");

} // namespace

TdlgRichiesta::TdlgRichiesta(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgRichiesta"));
    setWindowTitle(QStringLiteral("Richiesta"));
    setModal(true);

    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("barRichiesta"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));
    bSalvaEsci = toolButton("bSalvaEsci", QStringLiteral("Salva ed &esci"),
                            QStringLiteral("Salva la richiesta e torna all'elenco delle richieste"),
                            QStyle::SP_DialogSaveButton);
    bSalvaCont = toolButton("bSalvaCont", QStringLiteral("Salva e &continua"),
                            QStringLiteral("Salva la richiesta e apre una nuova scheda per un'altra richiesta"),
                            QStyle::SP_FileDialogNewFolder);
    bAnnulla = toolButton("bAnnulla", QStringLiteral("Esci senza sal&vare"),
                          QStringLiteral("Torna all'elenco delle richieste senza salvare"),
                          QStyle::SP_DialogCancelButton);
    bCambiaTipo = toolButton("bCambiaTipo", QStringLiteral("Cambia &Tipo"),
                             QStringLiteral("Corregge il tipo di richiesta scelto per errore:\n"
                                            "1 - Permesso di Costruire / Altro ...\n"
                                            "2 - Denuncia di Inizio Attività (ZOL)"),
                             QStyle::SP_BrowserReload);
    bar->addWidget(bSalvaEsci);
    bar->addWidget(bSalvaCont);
    bar->addSeparator();
    bar->addWidget(bAnnulla);
    bar->addSeparator();
    bar->addWidget(bCambiaTipo);
    // Each click goes through runHandler, so a server loss or an undone transaction found
    // afterwards is handled the same way for every button.
    connect(bSalvaEsci, &QToolButton::clicked, this, [this] { runHandler([this] { bSalvaEsciClick(); }); });
    connect(bSalvaCont, &QToolButton::clicked, this, [this] { runHandler([this] { bSalvaContClick(); }); });
    connect(bAnnulla, &QToolButton::clicked, this, [this] { runHandler([this] { bAnnullaClick(); }); });
    connect(bCambiaTipo, &QToolButton::clicked, this, [this] { runHandler([this] { bCambiaTipoClick(); }); });

    m_pageRichiedente = new PageRichiedente(dm, *this);
    m_pageRichiesta = new PageRichiesta(dm, *this);
    m_pageBeneficiari = new PageBeneficiari(dm, *this);
    m_pageCatasto = new PageCatasto(dm, *this);
    m_pageProfImprese = new PageProfImprese(dm, *this);
    m_pages = {m_pageRichiedente, m_pageRichiesta, m_pageBeneficiari, m_pageCatasto, m_pageProfImprese};
    // Losses counted before opening are taken as seen, so only a loss during this editor makes
    // serverLossPending true.
    m_serverLossesSeen = m_dm.serverLosses();
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("pcRichiesta"));
    for (RequestPage* p : std::as_const(m_pages))
        m_tabs->addTab(p, p->title());

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 4, 6, 6);
    top->addWidget(bar);
    top->addWidget(m_tabs, 1);
    resize(900, 580);
    setEnterMovesOn(this);

    // F5: the request's detail lists as they are now in the archive; the request's own fields
    // keep what is typed in them.
    QList<QAbstractItemView*> lists;
    for (RequestPage* p : std::as_const(m_pages))
        lists += p->lists();
    // F5 rereads only the pages' lists; the request row in edit is not touched.
    installRefresh(this, lists, [this] {
        runHandler([this] {
            BusyCursor busy;
            for (RequestPage* p : std::as_const(m_pages))
                p->rereadLists();
        });
    });
}

TdlgRichiesta::~TdlgRichiesta() = default;

QToolButton* TdlgRichiesta::toolButton(const char* name, const QString& text, const QString& hint, int icon)
{
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    // The icon number is a QStyle::StandardPixmap passed as an int.
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

void TdlgRichiesta::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs at the first showing only, not when the dialog is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TdlgRichiesta::closeEvent(QCloseEvent* event)
{
    // Only the three buttons of the tool bar leave the editor.
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape ends in reject, which does nothing until finish has run.
void TdlgRichiesta::reject()
{
    if (m_finished)
        QDialog::reject();
}

void TdlgRichiesta::FormShow()
{
    Table& r = m_dm.ttRICHIESTE;
    // The id is kept so abandon can return to this row. It may be null for a row that has no id
    // yet.
    m_shownId = r.value(QStringLiteral("ID_RICHIESTA"));
    // A row the caller left in browse state is put in edit here. A failed edit is reported, but
    // the editor still opens.
    if (!r.isEditing() && !r.edit())
        ui().error(r.errorString(), windowTitle());
    PrepareEditor();
}

void TdlgRichiesta::PrepareEditor()
{
    // This also runs after a conflict reload and after "Salva e continua", so it resets the
    // search, goes back to the first tab and reloads every page from the current row.
    m_pageRichiedente->clearSearch();
    m_tabs->setCurrentIndex(0);
    for (RequestPage* p : std::as_const(m_pages))
        p->load();
    ShowTipo();
    m_pageRichiedente->search()->setFocus(Qt::OtherFocusReason);
}

void TdlgRichiesta::ShowTipo()
{
    const QString tipo = m_dm.ttRICHIESTE.text(QStringLiteral("TIPO_REC"));
    const bool permesso = tipo == QLatin1String("1");
    // The start of works is for a building permit only: for any other kind it is erased, and
    // not restored when the kind goes back.
    m_pageRichiesta->setStartDateInUse(permesso);
    // Any type other than "1" gets the caption of "2".
    setWindowTitle(captionOf(permesso ? QStringLiteral("1") : QStringLiteral("2")));
}

bool TdlgRichiesta::writeBackPages()
{
    // && stops at the first page that refuses its input, and that page keeps the focus on the bad
    // field.
    return m_pageRichiedente->writeBack() && m_pageRichiesta->writeBack();
}

bool TdlgRichiesta::CheckRichiesta()
{
    if (!writeBackPages())
        return false;
    // Stage 1 problems block saving outright; stage 2 problems can be overridden by the user
    // below.
    const QStringList stage1 = requestStage1Problems(currentRequestFacts(m_dm));
    if (!stage1.isEmpty()) {
        showProblems(requestProblemsHeading(), stage1, windowTitle());
        return false;
    }
    // A unit still in edit in the cadastral list is stored before the list is looked at.
    if (!m_pageCatasto->writeBack())
        return false;
    const QStringList stage2 =
        requestStage2Problems(currentRequestFacts(m_dm), m_pageRichiesta->startDateInUse());
    if (stage2.isEmpty())
        return true;
    CatastoComplete(m_dm); // the first incomplete unit becomes the current one
    showProblems(requestProblemsHeading(), stage2, windowTitle());
    // Yes is the default answer here, so Enter saves despite the stage 2 problems.
    return ui().message(QStringLiteral("Avviso"),
                        QStringLiteral("Scegliendo SI i dati saranno comunque salvati. Si ricorda però che "
                                       "l'eventuale omissione di dati obbligatori potrebbe comunque portare a "
                                       "problemi in fase di creazione del file di trasmissione"),
                        Interaction::Icon::Warning, Interaction::Yes | Interaction::No,
                        Interaction::Yes) == Interaction::Yes;
}

bool TdlgRichiesta::saveRequest()
{
    if (!CheckRichiesta())
        return false;
    Table& r = m_dm.ttRICHIESTE;
    // A failed post that is not a conflict goes to archiveWriteFailed. A conflict is settled by
    // askReloadAfterConflict and never saves in this call, even after a reload.
    if (!r.post()) {
        if (!r.isConflict())
            return archiveWriteFailed(r.errorString());
        // Another clerk saved this request meanwhile: the pages show the stored values when the
        // user reloads them, else what was typed stays on them.
        switch (askReloadAfterConflict(r, windowTitle())) {
        case ConflictOutcome::Reloaded:
            PrepareEditor();
            break;
        case ConflictOutcome::Kept:
            break;
        case ConflictOutcome::Gone:
            abandon();
            break;
        }
        return false;
    }
    // Commit ends the transaction begun by the caller or by the last "Salva e continua".
    if (!m_dm.Commit())
        return archiveWriteFailed(m_dm.errorString());
    return true;
}

bool TdlgRichiesta::archiveWriteFailed(const QString& reason)
{
    // Once finish has run, nothing more is shown.
    if (m_finished)
        return false;
    if (serverLossPending()) {
        // Told once by the data module; the editor says nothing more.
        resumeAfterServerLoss();
        return false;
    }
    Table& r = m_dm.ttRICHIESTE;
    // The transaction is still open: the row goes back into edit, so a new try can post it.
    if (m_dm.InTransaction()) {
        ui().error(QStringLiteral("Salvataggio non riuscito: %1\n\n%2").arg(reason, kKeptInForm), windowTitle());
        if (!r.isEditing())
            r.edit();
        return false;
    }
    // The transaction is gone and none of the editor's work remains, so the editor closes.
    ui().error(QStringLiteral("La richiesta non è stata salvata: %1\n\n%2").arg(reason, kUndone), windowTitle());
    abandon();
    return false;
}

void TdlgRichiesta::runHandler(const std::function<void()>& handler)
{
    // A handler that arrives after finish, such as a click queued earlier, is ignored.
    if (m_finished)
        return;
    runGuarded(&m_dm, handler);
    if (!m_finished && serverLossPending())
        resumeAfterServerLoss();
    // A transaction gone from under the editor (the engine undid it, or a guard did) leaves
    // nothing to save: the editor says so and closes on the archive as it was.
    if (!m_finished && !m_dm.InTransaction()) {
        ui().error(QStringLiteral("La richiesta non è stata salvata.\n\n%1").arg(kUndone), windowTitle());
        abandon();
    }
}

void TdlgRichiesta::bSalvaEsciClick()
{
    if (saveRequest())
        finish();
}

void TdlgRichiesta::bSalvaContClick()
{
    if (!saveRequest())
        return;
    Table& r = m_dm.ttRICHIESTE;
    // The saved id lets the editor return to this request if adding the next one fails.
    const QVariant savedId = r.value(QStringLiteral("ID_RICHIESTA"));
    // A failed start leaves no transaction to edit in, so the editor closes on the request just
    // saved.
    if (!m_dm.StartTransaction()) {
        ui().error(m_dm.errorString(), windowTitle());
        finish();
        return;
    }
    // The new row is posted right after its type is chosen and then put back in edit, the same
    // state the caller prepares for a new request.
    if (r.append()) {
        if (ChooseRequestType(m_dm, this)) {
            if (r.post() && r.edit()) {
                PrepareEditor();
                return;
            }
            ui().error(QStringLiteral("La nuova richiesta non è stata aggiunta: %1").arg(r.errorString()),
                       windowTitle());
        }
    } else {
        ui().error(r.errorString(), windowTitle());
    }
    // The editor goes on with the request just saved, in a transaction of its own.
    r.cancel();
    m_dm.Rollback();
    // The committed request survives the rollback, so locate finds it again.
    r.locate(QStringLiteral("ID_RICHIESTA"), savedId);
    // If no new transaction or edit is possible, the editor closes rather than edit outside a
    // transaction.
    if (!m_dm.StartTransaction() || !r.edit()) {
        ui().error(m_dm.errorString(), windowTitle());
        finish();
    }
}

void TdlgRichiesta::bAnnullaClick()
{
    abandon();
}

void TdlgRichiesta::abandon()
{
    Table& r = m_dm.ttRICHIESTE;
    r.cancel();
    if (!m_dm.Rollback())
        ui().error(m_dm.errorString(), windowTitle());
    // Back on the request shown at the opening; a request that no longer exists (a new one
    // just undone) leaves the list on its first row.
    if (m_shownId.isNull() || !r.locate(QStringLiteral("ID_RICHIESTA"), m_shownId))
        r.first();
    finish();
}

bool TdlgRichiesta::serverLossPending() const
{
    // A loss is pending when the data module has counted one since the last resume, or when it is
    // closing because of one.
    return m_dm.serverLosses() != m_serverLossesSeen || m_dm.closingAfterLoss();
}

void TdlgRichiesta::resumeAfterServerLoss()
{
    // The count is marked seen first, so serverLossPending turns true again only for a loss during
    // the recovery below.
    m_serverLossesSeen = m_dm.serverLosses();
    Table& r = m_dm.ttRICHIESTE;
    if (m_dm.closingAfterLoss()) {
        // The program ends: nothing more is written.
        r.cancel();
        m_dm.Rollback();
        finish();
        return;
    }
    // The server undid everything done since the editor opened (or since the last "Salva e
    // continua"). What is typed on the pages stays on them; the request's row, as the editor
    // last wrote it, is put back in edit in a new transaction, so that saving again stores it.
    const QString key = QStringLiteral("ID_RICHIESTA");
    // The non-derived fields of the row in edit are copied before cancel and rollback, to be
    // written back after the new transaction begins. The key is left out: an existing row keeps
    // its own key and a re-added row gets a new one.
    QList<QPair<QString, QVariant>> held;
    for (const Dataset::Field& f : r.fields())
        if (!f.derived && f.name != key)
            held.append({f.name, r.value(f.name)});
    r.cancel();
    m_dm.Rollback();
    bool ok = m_dm.StartTransaction();
    // An existing request is found again by m_shownId and gets every held value back, nulls
    // included.
    if (ok && !m_shownId.isNull() && r.locate(key, m_shownId)) {
        ok = r.edit();
        for (const auto& [name, value] : std::as_const(held))
            if (ok)
                r.setValue(name, value);
    } else if (ok) {
        // A new request: it went with the transaction, and is added again.
        ok = r.append();
        // Null values are skipped here, so whatever append put into those fields stays.
        for (const auto& [name, value] : std::as_const(held))
            if (ok && !value.isNull())
                r.setValue(name, value);
        // The row is posted and then edited again, as for a new request at the start. Its new id
        // becomes m_shownId, so abandon and the next recovery find it.
        ok = ok && r.post() && r.edit();
        if (ok)
            m_shownId = r.value(key);
    }
    // If another loss came during the recovery, the data module has already told the user, so the
    // editor adds no second message.
    if (!ok && !serverLossPending()) {
        const QString why = r.errorString().isEmpty() ? m_dm.errorString() : r.errorString();
        ui().error(QStringLiteral("La richiesta non è stata salvata: %1\n\n%2").arg(why, kUndone), windowTitle());
    }
    if (!ok)
        abandon();
}

void TdlgRichiesta::finish()
{
    // Set before done, so closeEvent and reject let the dialog go, and runHandler and
    // archiveWriteFailed do nothing more.
    m_finished = true;
    // The result is Accepted on every exit, abandon included; EditRichiesta does not read it.
    QDialog::done(QDialog::Accepted);
}

void TdlgRichiesta::bCambiaTipoClick()
{
    // If a page refuses its pending input, the type is not changed and the focus stays on the bad
    // field.
    if (!writeBackPages())
        return;
    // Cancelling the chooser leaves TIPO_REC as it was; ShowTipo runs anyway and shows the type
    // that is stored.
    ChooseRequestType(m_dm, this);
    ShowTipo();
}

bool TdlgRichiesta::autosearchRich()
{
    UpperCaseEdit* search = m_pageRichiedente->search();
    // The code's length is checked before any search in the registry.
    if (!quickSearchLengthAccepted(QuickSearchKind::Richiedente, search->text())) {
        ui().warning(quickSearchInvalidMessage(QuickSearchKind::Richiedente), windowTitle());
        search->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const QString code = search->text().trimmed();
    // A lookup error stops here and leaves the request unchanged. If nothing is found, an
    // applicant is created from the code.
    const RegistryMatch found = findRegistryEntry(m_dm, QuickSearchKind::Richiedente, code);
    if (!found.error.isEmpty()) {
        ui().error(found.error, windowTitle());
        return false;
    }
    qlonglong id = found.id;
    if (!found.found) {
        if (!NewRichiedenteFromCode(m_dm, this, code)) {
            search->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // The new applicant's id is read from the current row of the applicant table.
        id = m_dm.ttRICHIEDENTI.integer(QStringLiteral("ID_RICHIEDENTE"));
    }
    m_dm.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"), id);
    m_pageRichiedente->showApplicant();
    return true;
}

void TdlgRichiesta::findRichiedenteClick()
{
    SelectFromList(m_dm, this, QStringLiteral("R"));
    // An id of zero or below means nothing was picked, and the request keeps its applicant.
    if (SelectedId() > 0) {
        m_dm.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"), SelectedId());
        m_pageRichiedente->showApplicant();
    }
}

void TdlgRichiesta::qualificaEnter()
{
    // Enter on the title field continues on the Richiesta page's first field.
    m_tabs->setCurrentWidget(m_pageRichiesta);
    m_pageRichiesta->firstField()->setFocus(Qt::TabFocusReason);
}

void TdlgRichiesta::indirizzoEnter()
{
    m_tabs->setCurrentWidget(m_pageBeneficiari);
    m_pageBeneficiari->list()->setFocus(Qt::TabFocusReason);
}

void TdlgRichiesta::showPageOf(QWidget* field)
{
    // Any page that contains field becomes the current tab.
    for (RequestPage* p : std::as_const(m_pages))
        if (p->isAncestorOf(field))
            m_tabs->setCurrentWidget(p);
}

void TdlgRichiesta::runItemDialog(Table& link, QDialog& dialog)
{
    if (execOver(dialog, this) == QDialog::Accepted) {
        if (!link.post()) {
            // The error text is taken before cancel, and it is then handed to archiveWriteFailed.
            const QString reason = link.errorString();
            link.cancel();
            archiveWriteFailed(reason);
        }
    } else {
        // A dialog left without accepting drops the link's changes.
        link.cancel();
    }
}

} // namespace zol
