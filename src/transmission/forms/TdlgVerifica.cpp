/*
 * Shows the outcome of VerificaDenuncia for one filing as a tree of problems under bold group
 * headings, and lets the user open the request of a line, run the check again or print the list.
 * refresh runs the check into m_check, and fill rebuilds the tree and the outcome label from it.
 * openCurrentRequest positions the archive's filing and request tables, opens the request editor
 * inside a transaction and then refreshes. The request id of each line is stored on the item under
 * kRequestRole, and currentRequest reads it back, so the open button's state depends on it. print
 * turns m_check into the dialog-owned MemTable that the report preview reads.
 */
#include "transmission/forms/TdlgVerifica.h"

#include "archive/Query.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "interaction/Interaction.h"
#include "reports/ReportFunctions.h"
#include "requests/forms/RequestEntry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zol {

namespace {

// ColumnCount must stay last, since setColumnCount takes the number of columns from it.
enum Column { ColProtocollo, ColRichiedente, ColControllo, ColProblema, ColumnCount };
// Holds idRichiesta on a line's first column; lines without it, such as group headings, read back
// as 0 in currentRequest.
constexpr int kRequestRole = Qt::UserRole + 1;

} // namespace

TdlgVerifica::TdlgVerifica(Tdm& dm, qlonglong idDenuncia, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_idDenuncia(idDenuncia)
{
    setObjectName(QStringLiteral("dlgVerifica"));
    setWindowTitle(QStringLiteral("Verifica della denuncia"));
    // Parented to the dialog, so the list lives as long as the dialog and outlives any preview
    // started from print.
    m_list = newFilingCheckList(this);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lTitolo"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("lEsito"));
    m_outcome->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("gridProblemi"));
    m_tree->setAccessibleName(QStringLiteral("Elenco dei problemi della denuncia"));
    m_tree->setColumnCount(ColumnCount);
    m_tree->setHeaderLabels(
        {QStringLiteral("Protocollo"), QStringLiteral("Richiedente"), QStringLiteral("Controllo"), QStringLiteral("Problema")});
    m_tree->setRootIsDecorated(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setWordWrap(false);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setColumnWidth(ColProtocollo, 140);
    m_tree->setColumnWidth(ColRichiedente, 190);
    m_tree->setColumnWidth(ColControllo, 110);
    // A double click or Enter on a request's line opens it; Enter stays with the list (it would
    // otherwise press the dialog's default button).
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, guarded(m_dm, [this] { openCurrentRequest(); }));
    m_tree->installEventFilter(this);
    // Connected before m_open exists; it first fires when refresh fills the tree at the end of the
    // constructor, after the button has been created.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this] { m_open->setEnabled(currentRequest() > 0); });

    m_open = new QPushButton(QStringLiteral("&Apri richiesta"), this);
    m_open->setObjectName(QStringLiteral("bApri"));
    m_open->setToolTip(QStringLiteral("Apre la richiesta della riga scelta per correggerla"));
    auto* again = new QPushButton(QStringLiteral("&Verifica di nuovo"), this);
    again->setObjectName(QStringLiteral("bAggiorna"));
    m_print = new QPushButton(QStringLiteral("&Stampa"), this);
    m_print->setObjectName(QStringLiteral("bStampa"));
    m_print->setToolTip(QStringLiteral("Anteprima dell'elenco, da stampare o salvare in PDF"));
    auto* close = new QPushButton(QStringLiteral("&Chiudi"), this);
    close->setObjectName(QStringLiteral("bChiudi"));
    connect(m_open, &QPushButton::clicked, this, guarded(m_dm, [this] { openCurrentRequest(); }));
    connect(again, &QPushButton::clicked, this, guarded(m_dm, [this] { refresh(); }));
    connect(m_print, &QPushButton::clicked, this, guarded(m_dm, [this] { print(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(again);
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_outcome);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    setDefaultButton(close);
    resize(980, 560);

    m_title->setText(filingTitle(m_dm, m_idDenuncia));
    // The check runs from the constructor, so the dialog is already filled when shown, and any
    // error of the check appears before it.
    refresh();
}

TdlgVerifica::~TdlgVerifica() = default;

bool TdlgVerifica::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Enter or Return counts; the keypad flag is masked off so the keypad's Enter
        // qualifies, while Ctrl+Enter and the like pass through.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (currentRequest() > 0)
                runGuarded(&m_dm, [this] { openCurrentRequest(); });
            // Consumed even on a line with no request, so Enter never reaches the close button set
            // as default.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdlgVerifica::refresh()
{
    // Replaces the previous outcome; fill still runs on failure so the outcome line and the print
    // button reflect it.
    m_check = VerificaDenuncia(m_dm, m_idDenuncia);
    if (!m_check.done)
        ui().error(m_check.error);
    fill();
}

void TdlgVerifica::fill()
{
    // Read before clear so that after a re-check, for example after editing a request, the
    // selection can return to the same request.
    const qlonglong keep = currentRequest();
    m_tree->clear();
    QTreeWidgetItem* group = nullptr;
    FilingProblem::Group last = FilingProblem::Group::Ente;
    QTreeWidgetItem* again = nullptr;
    int inRequests = 0;
    QList<qlonglong> requests;
    for (const FilingProblem& p : m_check.problems) {
        // A heading opens whenever the group changes, which relies on the problems arriving
        // grouped together; a group met again later would get a second heading.
        if (!group || p.group != last) {
            group = new QTreeWidgetItem(m_tree);
            group->setText(0, groupTitle(p.group));
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            group->setFirstColumnSpanned(true);
            group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            last = p.group;
        }
        auto* item = new QTreeWidgetItem(group);
        if (p.idRichiesta > 0) {
            item->setText(ColProtocollo,
                          p.protocollo.trimmed().isEmpty() ? QStringLiteral("(senza protocollo)") : p.protocollo);
            item->setText(ColRichiedente, p.richiedente);
            item->setData(0, kRequestRole, p.idRichiesta);
            // Distinct requests, for the third number of the outcome; requests met in any group
            // count, not only in Richieste.
            if (!requests.contains(p.idRichiesta))
                requests << p.idRichiesta;
            // Only the first line of the kept request is remembered.
            if (!again && p.idRichiesta == keep)
                again = item;
        }
        // Only the Richieste group shows which check found the problem, and only its lines count
        // toward the second number of the outcome.
        if (p.group == FilingProblem::Group::Richieste) {
            item->setText(ColControllo, sourceTitle(p.source));
            ++inRequests;
        }
        // A request's line in another group still uses the Problema column, so its protocol and
        // applicant stay in their columns.
        if (p.idRichiesta > 0 || p.group == FilingProblem::Group::Richieste) {
            item->setText(ColProblema, p.text);
            item->setToolTip(ColProblema, p.text);
        } else {
            // The Ente's data and the registry's persons belong to no request: the line spans.
            item->setText(0, p.text);
            item->setToolTip(0, p.text);
            item->setFirstColumnSpanned(true);
        }
    }
    m_tree->expandAll();

    if (!m_check.done) {
        m_outcome->setText(QStringLiteral("La verifica non è stata completata: %1").arg(m_check.error));
    } else if (m_check.problems.isEmpty()) {
        m_outcome->setText(kFilingCheckClean);
    } else {
        // With 7 problems, 5 of them on Richieste lines spread over 2 requests, in a filing of 12
        // requests, this reads "Problemi rilevati: 7, di cui 5 in 2 richieste su 12".
        m_outcome->setText(QStringLiteral("Problemi rilevati: %1, di cui %2 in %3 richieste su %4. Invio o doppio "
                                          "clic su una riga apre la richiesta.")
                               .arg(m_check.problems.size())
                               .arg(inRequests)
                               .arg(requests.size())
                               .arg(m_check.requests));
    }
    // With nothing to list, the outcome takes the list's place, in the middle of the window.
    const bool clean = m_check.isClean();
    // A failed check is never clean, because isClean needs done, so the tree stays shown with the
    // error above it.
    m_tree->setVisible(!clean);
    m_outcome->setAlignment(clean ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    m_outcome->setSizePolicy(QSizePolicy::Preferred, clean ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // Starts from the dialog's font each time, so a re-check after a clean outcome drops the bold,
    // enlarged look.
    QFont outcomeFont = font();
    if (clean) {
        outcomeFont.setBold(true);
        outcomeFont.setPointSizeF(outcomeFont.pointSizeF() * 1.2);
    }
    m_outcome->setFont(outcomeFont);
    // Otherwise the first line of the first group becomes current.
    if (again)
        m_tree->setCurrentItem(again);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0)->childCount() > 0 ? m_tree->topLevelItem(0)->child(0)
                                                                          : m_tree->topLevelItem(0));
    // Also set here, covering an empty tree where no current item is set.
    m_open->setEnabled(currentRequest() > 0);
    // Printing needs a completed check; a clean check can still be printed.
    m_print->setEnabled(m_check.done);
}

qlonglong TdlgVerifica::currentRequest() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, kRequestRole).toLongLong() : 0;
}

bool TdlgVerifica::locateRequest(qlonglong idRichiesta)
{
    Table& filing = m_dm.ttDENUNCE;
    // Skips the locate when the filing table already stands on this filing; a failed locate of
    // either table returns false, as for a request deleted while the dialog is open.
    if (filing.value(QStringLiteral("ID_DENUNCIA")).toLongLong() != m_idDenuncia &&
        !filing.locate(QStringLiteral("ID_DENUNCIA"), m_idDenuncia))
        return false;
    // Leaves ttRICHIESTE on the request, the position from which the guard and the editor, which
    // are given no ids, work.
    return m_dm.ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), idRichiesta);
}

void TdlgVerifica::openCurrentRequest()
{
    const qlonglong id = currentRequest();
    if (id <= 0)
        return;
    if (!m_dm.requireTables(Tdm::tableNames()))
        return;
    // As the filing window does: the editor works on the current request, in edit state, inside
    // a transaction begun here that the editor ends.
    if (!locateRequest(id)) {
        ui().warning(QStringLiteral("La richiesta non è più in archivio."));
        // The list is stale, so the filing is checked again at once.
        refresh();
        return;
    }
    // The state of the filing decides whether its requests may be changed, as in the filing window.
    if (!checkFilingGuard(m_dm, FilingOperation::EditRequest))
        return;
    if (!m_dm.StartTransaction()) {
        ui().error(QStringLiteral("Impossibile modificare la richiesta.\n") + m_dm.errorString());
        return;
    }
    if (!m_dm.ttRICHIESTE.edit()) {
        // Taken before Rollback so the message is the edit's error.
        const QString why = m_dm.ttRICHIESTE.errorString();
        m_dm.Rollback();
        ui().error(why);
        return;
    }
    EditRichiesta(m_dm, this);
    // If the editor returns with the transaction still open, its pending changes are rolled back.
    if (m_dm.InTransaction())
        m_dm.Rollback();
    // Re-checks so that the lines reflect what the editor saved; fill returns the selection to
    // this request if it still has problems.
    refresh();
}

void TdlgVerifica::print()
{
    QString error;
    // Refilled from m_check at each print, so the printed list matches what the tree shows.
    if (!fillFilingCheckList(m_check, *m_list, &error)) {
        ui().error(error);
        return;
    }
    installReportFunctions(m_dm);
    // The title label's text, from filingTitle, names the filing in the report.
    ui().previewReport(filingCheckReport(m_dm, m_title->text(), m_list));
}

void ShowVerificaDenuncia(Tdm& dm, qlonglong idDenuncia, QWidget* parent)
{
    // exec blocks until the dialog closes; the dialog is destroyed on return.
    TdlgVerifica dlg(dm, idDenuncia, parent);
    dlg.exec();
}

} // namespace zol
