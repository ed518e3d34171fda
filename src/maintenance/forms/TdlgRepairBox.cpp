/*
 * Lets the user move table names from a sorted list of available tables into a list to repair.
 * Each chosen table is then repaired in list order or, on a server archive, checked through one
 * shared connection. load() fills the source list from the data manager, and Prepara() adds the
 * server notice and runs the dialog modally. During the run, btnRepairClick() disables every
 * control and remembers their states so it can restore them, and it logs one line per table.
 * Meanwhile closeEvent() and reject() refuse to close.
 */
#include "maintenance/forms/TdlgRepairBox.h"

#include "archive/ServerConnection.h"
#include "archive/Tdm.h"
#include "interaction/EventPump.h"
#include "interaction/Interaction.h"
#include "maintenance/RepairTable.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

namespace {

// Only the source list sorts, so tables sent back return to their place. The destination keeps the
// order of the moves, which is the order the tables are processed in.
QListWidget* tableList(const char* name, const QString& accessibleName, bool sorted)
{
    auto* list = new QListWidget;
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(accessibleName);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(sorted);
    return list;
}

QPushButton* moveButton(const char* text, const char* name, const QString& hint, const QString& accessibleName)
{
    auto* b = new QPushButton(QLatin1String(text));
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAccessibleName(accessibleName);
    // It is not auto-default, so Enter keeps going to btnRepair, the dialog's default.
    b->setAutoDefault(false);
    b->setFixedWidth(44);
    return b;
}

// Moves the selected entries of from to the end of to, from the last to the first; afterwards
// selects in from the entry where the first selected one was (or the last, or the first).
void moveSelected(QListWidget* from, QListWidget* to)
{
    // The index of the first selected row is remembered before any rows are removed, so that it
    // can place the new selection.
    int first = -1;
    for (int i = 0; i < from->count(); ++i)
        if (from->item(i)->isSelected()) {
            first = i;
            break;
        }
    // Rows are taken backwards so that takeItem() does not shift rows not yet visited. With
    // a,b,c,d and b,d selected, to gets d then b, from becomes a,c, and row min(1,1)=1 selects c.
    for (int i = from->count() - 1; i >= 0; --i)
        if (from->item(i)->isSelected())
            to->addItem(from->takeItem(i));
    // The selection in the target is cleared so that moved entries do not stay selected there.
    for (int i = 0; i < to->count(); ++i)
        to->item(i)->setSelected(false);
    if (from->count() == 0)
        return;
    const int row = first < 0 ? 0 : qMin(first, from->count() - 1);
    from->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Row 0 is always taken, so entries keep their order at the end of to, and the source list then
// re-sorts them.
void moveAll(QListWidget* from, QListWidget* to)
{
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    for (int i = 0; i < to->count(); ++i)
        to->item(i)->setSelected(false);
}

} // namespace

TdlgRepairBox::TdlgRepairBox(Tdm& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgRepairBox"));
    setWindowTitle(QStringLiteral("Riparazione tabelle ..."));

    SrcList = tableList("SrcList", QStringLiteral("Tabelle disponibili"), true);
    DstList = tableList("DstList", QStringLiteral("Tabelle da riparare"), false);
    auto* srcLabel = new QLabel(QStringLiteral("&Tabelle disponibili"));
    srcLabel->setObjectName(QStringLiteral("SrcLabel"));
    srcLabel->setBuddy(SrcList);
    auto* dstLabel = new QLabel(QStringLiteral("Tabelle da ri&parare"));
    dstLabel->setObjectName(QStringLiteral("DstLabel"));
    dstLabel->setBuddy(DstList);

    IncludeBtn = moveButton(">", "IncludeBtn",
                            QStringLiteral("Invia la Tabella selezionata nella Lista\ndelle tabelle da RIPARARE"),
                            QStringLiteral("Invia la tabella selezionata"));
    IncAllBtn = moveButton(">>", "IncAllBtn",
                           QStringLiteral("Invia tutte le Tabelle disponibile\nnella lista delle Tabelle da riparare"),
                           QStringLiteral("Invia tutte le tabelle"));
    ExcludeBtn = moveButton("<", "ExcludeBtn",
                            QStringLiteral("Rimuove la Tabella selezionata dalla\nLista delle Tabelle da RIPARARE."),
                            QStringLiteral("Rimuove la tabella selezionata"));
    ExAllBtn = moveButton("<<", "ExAllBtn", QStringLiteral("Svuota la Lista delle Tabelle da riparare"),
                          QStringLiteral("Svuota la lista delle tabelle da riparare"));
    // The destination list starts empty, so removing and repairing stay off until something is
    // included.
    ExcludeBtn->setEnabled(false);
    ExAllBtn->setEnabled(false);

    btnRepair = new QPushButton(QStringLiteral("&Ripara archivi"));
    btnRepair->setObjectName(QStringLiteral("btnRepair"));
    btnRepair->setDefault(true);
    btnRepair->setEnabled(false);
    btnUscita = new QPushButton(QStringLiteral("&Uscita"));
    btnUscita->setObjectName(QStringLiteral("btnUscita"));
    btnUscita->setAutoDefault(false);

    Logs = new QPlainTextEdit;
    Logs->setObjectName(QStringLiteral("Logs"));
    Logs->setReadOnly(true);
    Logs->setTabChangesFocus(true);
    Logs->setAccessibleName(QStringLiteral("Esito della riparazione"));
    Logs->setMinimumHeight(110);
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressGauge = new QProgressBar;
    ProgressGauge->setObjectName(QStringLiteral("ProgressGauge"));
    ProgressGauge->setRange(0, 100);
    ProgressGauge->setAccessibleName(QStringLiteral("Avanzamento della riparazione"));
    ProgressGauge->hide();

    connect(IncludeBtn, &QPushButton::clicked, this, &TdlgRepairBox::IncludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TdlgRepairBox::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TdlgRepairBox::ExcludeBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TdlgRepairBox::ExAllBtnClick);
    connect(btnRepair, &QPushButton::clicked, this, &TdlgRepairBox::btnRepairClick);
    connect(btnUscita, &QPushButton::clicked, this, &QDialog::reject);
    connect(SrcList, &QListWidget::itemDoubleClicked, this, &TdlgRepairBox::IncludeBtnClick);
    connect(DstList, &QListWidget::itemDoubleClicked, this, &TdlgRepairBox::ExcludeBtnClick);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        moves->addWidget(b);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(srcLabel, 0, 0);
    lists->addWidget(dstLabel, 0, 2);
    lists->addWidget(SrcList, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(DstList, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRepair);
    buttons->addWidget(btnUscita);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(Label1);
    layout->addWidget(ProgressGauge);
    layout->addWidget(Logs);
    layout->addLayout(buttons);

    setTabOrder(SrcList, IncludeBtn);
    setTabOrder(IncludeBtn, IncAllBtn);
    setTabOrder(IncAllBtn, ExcludeBtn);
    setTabOrder(ExcludeBtn, ExAllBtn);
    setTabOrder(ExAllBtn, DstList);
    setTabOrder(DstList, btnRepair);
    setTabOrder(btnRepair, btnUscita);
    setTabOrder(btnUscita, Logs);
    resize(560, 460);
}

// Only the source list is refilled; setButtons() then matches the move buttons to both lists.
void TdlgRepairBox::load(const QString& dataFolder)
{
    m_dataFolder = dataFolder;
    SrcList->clear();
    // On the server the tables are checked, not rebuilt: the ten tables of the archive.
    SrcList->addItems(m_dm.isServerArchive() ? Tdm::tableNames() : repairableTables(dataFolder));
    setButtons();
}

// On a server archive the notice is shown before the dialog opens; the return value is the result
// of exec().
int TdlgRepairBox::Prepara(const QString& dataFolder)
{
    load(dataFolder);
    if (m_dm.isServerArchive())
        ui().message(QStringLiteral("Ripara archivi"), serverIntegrityNotice(*m_dm.serverParams()),
                     Interaction::Icon::Information, Interaction::Ok, Interaction::Ok);
    return exec();
}

// The move buttons follow whether each list has entries; btnRepair is set by the click handlers
// instead.
void TdlgRepairBox::setButtons()
{
    const bool src = SrcList->count() > 0;
    const bool dst = DstList->count() > 0;
    IncludeBtn->setEnabled(src);
    IncAllBtn->setEnabled(src);
    ExcludeBtn->setEnabled(dst);
    ExAllBtn->setEnabled(dst);
}

void TdlgRepairBox::IncludeBtnClick()
{
    if (SrcList->count() > 0)
        btnRepair->setEnabled(true);
    moveSelected(SrcList, DstList);
    setButtons();
    // Focus returns to the source list, where moveSelected() has selected the next entry, so
    // repeated presses of > walk down it.
    SrcList->setFocus();
}

void TdlgRepairBox::ExcludeBtnClick()
{
    moveSelected(DstList, SrcList);
    // Repair stays possible only while something is left to repair.
    btnRepair->setEnabled(DstList->count() > 0);
    setButtons();
    DstList->setFocus();
}

void TdlgRepairBox::IncAllBtnClick()
{
    if (SrcList->count() > 0) {
        btnRepair->setEnabled(true);
        moveAll(SrcList, DstList);
    }
    setButtons();
    SrcList->setFocus();
}

void TdlgRepairBox::ExAllBtnClick()
{
    if (DstList->count() > 0)
        moveAll(DstList, SrcList);
    btnRepair->setEnabled(DstList->count() > 0);
    setButtons();
    DstList->setFocus();
}

// The progress callback calls this during each table: the label says checking on a server archive
// and repairing otherwise.
void TdlgRepairBox::repairProgress(const QString& name, int percent)
{
    Label1->setText((m_dm.isServerArchive() ? QStringLiteral(" Controllo Tabella ") : QStringLiteral(" Riparazione Tabella ")) +
                    name + QStringLiteral("..."));
    ProgressGauge->setValue(percent);
}

void TdlgRepairBox::btnRepairClick()
{
    // m_working blocks re-entry from events processed while tables are rebuilt, and an empty list
    // has nothing to do.
    if (m_working || DstList->count() == 0)
        return;
    m_working = true;
    // Nothing else is pressed while the tables are rebuilt; the window still repaints.
    const QList<QWidget*> controls = {SrcList,    DstList,  IncludeBtn, IncAllBtn,
                                      ExcludeBtn, ExAllBtn, btnRepair,  btnUscita};
    // Each control's state is saved so the same ones are re-enabled afterwards; buttons that were
    // disabled for an empty list stay disabled.
    QList<bool> enabled;
    for (QWidget* w : controls) {
        enabled << w->isEnabled();
        w->setEnabled(false);
    }
    EventPump pump;
    // One connection serves every table. It is opened only for a server archive, so isOpen() below
    // picks the path.
    ServerConnection server;
    if (m_dm.isServerArchive() && !server.open(*m_dm.serverParams())) {
        // When the connection fails, the reason is logged, the controls are restored and no table
        // is checked.
        Logs->appendPlainText(QStringLiteral("Collegamento con %1 non riuscito: %2")
                                  .arg(m_dm.serverParams()->describe(), server.errorText()));
        for (int i = 0; i < controls.size(); ++i)
            controls.at(i)->setEnabled(enabled.at(i));
        m_working = false;
        return;
    }
    for (int i = 0; i < DstList->count(); ++i) {
        const QString name = DstList->item(i)->text();
        // The bare name is shown until the first progress call rewrites the label.
        Label1->setText(name);
        BusyCursor busy;
        ProgressGauge->setValue(0);
        ProgressGauge->show();
        ui().processEvents();
        // The callback captures name by reference, which holds because it is used only during this
        // iteration's call.
        const auto progress = [this, &name, &pump](int percent) {
            repairProgress(name, percent);
            pump();
        };
        if (server.isOpen()) {
            // A check reports how many rows could be read, and its reason is logged whenever it
            // fails.
            const RepairOutcome r = CheckServerTable(server, name, progress);
            Logs->appendPlainText(QStringLiteral("Tabella ") + name +
                                  (r.ok ? QStringLiteral(": Controllata, %1 righe lette.").arg(r.rowsReadable)
                                        : QStringLiteral(": Errore durante il controllo.")));
            if (!r.ok)
                Logs->appendPlainText(QStringLiteral("    ") + r.reason);
            ProgressGauge->hide();
            ProgressGauge->setValue(0);
            ui().processEvents();
            continue;
        }
        // The local repair goes through the data manager; an empty reason adds no second line.
        const RepairOutcome r = RepairTable(m_dm, name, progress);
        Logs->appendPlainText(
            QStringLiteral("Tabella ") + name +
            (r.ok ? QStringLiteral(": Riparata.") : QStringLiteral(": Errore durante la riparazione.")));
        if (!r.ok && !r.reason.isEmpty())
            Logs->appendPlainText(QStringLiteral("    ") + r.reason);
        // The bar is hidden and zeroed after each table so that the next one starts from 0.
        ProgressGauge->hide();
        ProgressGauge->setValue(0);
        ui().processEvents();
    }
    // The saved states are restored, rather than enabling everything, so the buttons match the
    // lists again.
    for (int i = 0; i < controls.size(); ++i)
        controls.at(i)->setEnabled(enabled.at(i));
    Label1->clear();
    m_working = false;
    btnRepair->setFocus();
}

// The window cannot be closed while tables are being repaired or checked.
void TdlgRepairBox::closeEvent(QCloseEvent* event)
{
    if (m_working)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape and Uscita do nothing during a run, for the same reason.
void TdlgRepairBox::reject()
{
    if (!m_working)
        QDialog::reject();
}

} // namespace zol
