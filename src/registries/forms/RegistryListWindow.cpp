/*
 * Implements the three registry windows. Each shows a grid over a RegistryListModel, which reads
 * keys and visible pages, next to a Table that the editors, deletion and print work on. The list
 * is reloaded on show, on F5 and after changes, keeping the current entry by key. The table is
 * only marked stale; freshenTable reads it again just before an action uses it, and putTableOn
 * positions it on the chosen key. m_rereading keeps the table's rowsReset from reloading the list
 * while the window itself refreshes the table. Subclasses choose the table, definition and widths,
 * and forward edit, delete and print.
 */
#include "registries/forms/RegistryListWindow.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "forms/ListRefresh.h"
#include "interaction/Interaction.h"
#include "registries/RegistryGuards.h"
#include "registries/forms/RegistryForms.h"
#include "registries/forms/RegistryOperations.h"
#include "reports/PrintRoutines.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zol {

RegistryListWindow::RegistryListWindow(Tdm& dm, Table& table, const QString& name, const QString& title,
                                       const QString& page, const QString& gridName, const QString& gridAccessibleName,
                                       const RegistryLists::Definition& list, const QList<int>& widths, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_table(table)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    bNuovo = registryButton(QStringLiteral("&Nuovo"), QStringLiteral("bNuovo"));
    bModifica = registryButton(QStringLiteral("&Modifica "), QStringLiteral("bModifica"));
    bElimina = registryButton(QStringLiteral("&Elimina"), QStringLiteral("bElimina"));
    bStampa = registryButton(QStringLiteral("S&tampa"), QStringLiteral("bStampa"));
    bAggiorna = refreshButton(QStringLiteral("A&ggiorna"));
    bUscita = registryButton(QStringLiteral("&Uscita"), QStringLiteral("bUscita"));
    connect(bNuovo, &QPushButton::clicked, this, guarded(m_dm, [this] { bNuovoClick(); }));
    connect(bModifica, &QPushButton::clicked, this, guarded(m_dm, [this] { bModificaClick(); }));
    connect(bElimina, &QPushButton::clicked, this, guarded(m_dm, [this] { bEliminaClick(); }));
    connect(bStampa, &QPushButton::clicked, this, guarded(m_dm, [this] { bStampaClick(); }));
    connect(bUscita, &QPushButton::clicked, this, &QDialog::accept);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(4);
    for (QPushButton* b : {bNuovo, bModifica, bElimina, bStampa, bAggiorna})
        toolbar->addWidget(b);
    toolbar->addStretch();
    toolbar->addWidget(bUscita);

    m_list = new RegistryListModel(m_dm, list.table, list.key, list.columns, this);
    // The position of the opening sort field, used when the window is first shown.
    m_openingColumn = m_list->columnOf(list.sortField);
    grid = new DataGrid;
    grid->setObjectName(gridName);
    grid->setAccessibleName(gridAccessibleName);
    grid->setListModel(m_list);
    grid->setColumnWidths(widths);
    // Activating a row edits it, just like Modifica. That path bypasses the button's enabled
    // state, which is why bModificaClick checks the table again.
    connect(grid, &DataGrid::rowActivated, this, guarded(m_dm, [this] { bModificaClick(); }));
    installRefresh(this, {grid}, guarded(m_dm, [this] { bAggiornaClick(); }), bAggiorna);

    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(grid);
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(sheet, page);

    auto* top = new QVBoxLayout(this);
    top->addLayout(toolbar);
    top->addWidget(pages, 1);
    resize(820, 560);

    // When the table closes, the list is cleared so it shows no rows of a table that is no longer
    // open. The buttons follow the table's editing state.
    connect(&m_table, &Dataset::stateChanged, this, [this] {
        if (!m_table.isActive())
            m_list->clear(); // the table was closed (a repair, the end of the program)
        updateButtons();
    });
    // The table read again as a whole (after a repair, a restore): the list follows.
    connect(&m_table, &Dataset::rowsReset, this, [this] {
        // The reload is skipped before the first opening, while the window refreshes the table
        // itself (its own caller handles the list), while hidden, and during an edit.
        if (m_opened && !m_rereading && isVisible() && m_table.isActive() && !m_table.isEditing())
            reloadList(currentKey(), grid->currentIndex().row());
    });
    connect(m_list, &QAbstractItemModel::modelReset, this, &RegistryListWindow::updateButtons);
    setTabOrder(bNuovo, bModifica);
    setTabOrder(bModifica, bElimina);
    setTabOrder(bElimina, bStampa);
    setTabOrder(bStampa, bAggiorna);
    setTabOrder(bAggiorna, bUscita);
    setTabOrder(bUscita, grid);
}

void RegistryListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as a restore from the window system, do not reload. The first
    // show opens in the definition's order on row 0, since key 0 means no entry. Later shows mark
    // the table stale and keep the current entry.
    if (!event->spontaneous() && m_table.isActive()) {
        BusyCursor busy;
        if (!m_opened) {
            // The list opens in its own order, on its first row.
            m_list->setOrder(m_openingColumn, Qt::AscendingOrder);
            m_opened = true;
            reloadList(0, 0);
        } else {
            m_tableStale = true;
            reloadList(currentKey(), grid->currentIndex().row());
        }
    }
    updateButtons();
    grid->setFocus();
}

qlonglong RegistryListWindow::currentKey() const
{
    return m_list->keyAt(grid->currentIndex().row());
}

void RegistryListWindow::reloadList(qlonglong key, int row)
{
    // The scroll position is saved before the model reset and restored afterwards, so the current
    // row stays where it was on screen. scrollTo then moves the view only if the row is off
    // screen.
    const int scrolled = grid->verticalScrollBar()->value();
    if (!m_list->reload())
        ui().error(QStringLiteral("Impossibile leggere l'elenco della tabella %1:\n%2")
                       .arg(m_list->tableName(), m_list->errorString()),
                   windowTitle());
    // An empty list, which is also the result of a failed reload, has no row to select.
    if (m_list->rowCount() == 0)
        return;
    int at = key != 0 ? m_list->rowOfKey(key) : -1;
    if (at < 0)
        at = std::clamp(row, 0, m_list->rowCount() - 1);
    grid->verticalScrollBar()->setValue(scrolled);
    grid->setCurrentIndex(m_list->index(at, 0));
    grid->scrollTo(m_list->index(at, 0));
}

bool RegistryListWindow::putTableOn(qlonglong key)
{
    // Key 0 is what keyAt returns outside the list, so there is nothing to find.
    if (key == 0)
        return false;
    freshenTable();
    // The fast path: the table is already on the key, or locate finds it in the rows already read.
    if (m_table.integer(keyField()) == key || m_table.locate(keyField(), key))
        return true;
    // An entry another clerk added after the table's view was read.
    if (!m_table.isEditing()) {
        BusyCursor busy;
        QScopedValueRollback<bool> once(m_rereading, true);
        // At most one refresh per call; during an edit no refresh is made, and the error below
        // follows.
        if (m_table.refresh() && m_table.locate(keyField(), key))
            return true;
    }
    ui().error(QStringLiteral("La voce scelta non è più nella tabella %1: l'elenco viene letto di nuovo.")
                   .arg(m_list->tableName()),
               windowTitle());
    reloadList(0, grid->currentIndex().row());
    return false;
}

void RegistryListWindow::freshenTable()
{
    // During an edit the stale flag stays set, so the refresh is done at the next use after the
    // edit.
    if (!m_tableStale || !m_table.isActive() || m_table.isEditing())
        return;
    m_tableStale = false;
    BusyCursor busy;
    QScopedValueRollback<bool> once(m_rereading, true);
    m_table.refresh();
}

void RegistryListWindow::updateButtons()
{
    const bool editing = m_table.isEditing();
    // A closed table counts as empty, disabling Modifica and Elimina.
    const bool empty = !m_table.isActive() || m_list->rowCount() == 0;
    bNuovo->setEnabled(m_table.isActive() && !editing);
    bModifica->setEnabled(!editing && !empty);
    bElimina->setEnabled(!empty);
}

void RegistryListWindow::bNuovoClick()
{
    if (!m_table.isActive() || m_table.isEditing())
        return;
    if (!m_table.append()) {
        ui().error(m_table.errorString(), windowTitle());
        return;
    }
    // A new entry that was saved is looked up by the key now in the table's current row, so the
    // list moves onto it.
    if (editCurrent())
        reloadList(m_table.integer(keyField()), grid->currentIndex().row());
    updateButtons();
}

void RegistryListWindow::bModificaClick()
{
    // Checked again because row activation reaches here even when the button is disabled.
    if (!m_table.isActive() || m_table.isEditing() || m_list->rowCount() == 0)
        return;
    const qlonglong key = currentKey();
    if (!putTableOn(key))
        return;
    if (!m_table.edit()) {
        ui().error(m_table.errorString(), windowTitle());
        return;
    }
    // The entry may move in the order; the list follows it.
    if (editCurrent())
        reloadList(key, grid->currentIndex().row());
    updateButtons();
}

void RegistryListWindow::bEliminaClick()
{
    if (!m_table.isActive() || m_list->rowCount() == 0)
        return;
    const qlonglong key = currentKey();
    const int row = grid->currentIndex().row();
    if (key == 0)
        return;
    // The guard puts the view on the entry itself, only when it deletes it. Deleted (or found
    // gone): the row at the same place becomes current.
    freshenTable();
    // The list is reloaded with the deleted key. rowOfKey then gives -1, and the clamp keeps the
    // same row. Deleting row 99 of 100 puts the cursor on row 98.
    if (deleteCurrent(key))
        reloadList(key, row);
    updateButtons();
}

void RegistryListWindow::bStampaClick()
{
    // The print goes in the order of the list, with the entries the list shows.
    freshenTable();
    // A sortColumn of -1 gives an empty field, so the table is left as it is. Otherwise the table
    // is sorted only when its sort field (compared case-insensitively) or its order differs from
    // the list's.
    const QString field = m_list->fieldAt(m_list->sortColumn());
    if (m_table.isActive() && !m_table.isEditing() && !field.isEmpty() &&
        (m_table.sortField().compare(field, Qt::CaseInsensitive) != 0 || m_table.sortOrder() != m_list->sortOrder())) {
        BusyCursor busy;
        m_table.sortBy(field, m_list->sortOrder());
    }
    print();
}

void RegistryListWindow::bAggiornaClick()
{
    if (!m_opened || !m_table.isActive() || m_table.isEditing())
        return;
    BusyCursor busy;
    // The editors, the deletion and the print start from the table's view: it is read again
    // before it is next used, so that a registry of many entries costs one read per F5 at most.
    m_tableStale = true;
    reloadList(currentKey(), grid->currentIndex().row());
    updateButtons();
}

TfrmRichPers::TfrmRichPers(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttRICHIEDENTI, QStringLiteral("frmRichPers"), QStringLiteral("Anagrafica Richiedenti"),
                         QStringLiteral("Dati dei richiedenti"), QStringLiteral("gridRichiedenti"),
                         QStringLiteral("Elenco dei richiedenti"), RegistryLists::applicants(), {150, 170, 150}, parent)
{
}

// A true result makes the caller reload the list on the edited entry.
bool TfrmRichPers::editCurrent()
{
    return EditRichiedente(m_dm, this);
}

// A true result makes bEliminaClick reload the list, keeping the cursor at the same row.
bool TfrmRichPers::deleteCurrent(qlonglong id)
{
    return DeleteRichiedente(m_dm, id);
}

bool TfrmRichPers::print()
{
    return PrintRichiedenti(m_dm);
}

TfrmProfessionisti::TfrmProfessionisti(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttPROFESSIONISTI, QStringLiteral("frmProfessionisti"),
                         QStringLiteral("Anagrafica Professionisti"), QStringLiteral("Dati dei professionisti"),
                         QStringLiteral("gridProfessionisti"), QStringLiteral("Elenco dei professionisti"),
                         RegistryLists::professionals(), {180, 150, 150, 50, 60}, parent)
{
}

bool TfrmProfessionisti::editCurrent()
{
    return EditProfessionista(m_dm, this);
}

bool TfrmProfessionisti::deleteCurrent(qlonglong id)
{
    return DeleteProfessionista(m_dm, id);
}

bool TfrmProfessionisti::print()
{
    return PrintProfessionisti(m_dm);
}

TfrmImprese::TfrmImprese(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttIMPRESE, QStringLiteral("frmImprese"), QStringLiteral("Anagrafica Imprese"),
                         QStringLiteral("Dati delle imprese"), QStringLiteral("gridImprese"),
                         QStringLiteral("Elenco delle imprese"), RegistryLists::companies(), {300, 120, 220}, parent)
{
}

bool TfrmImprese::editCurrent()
{
    return EditImpresa(m_dm, this);
}

bool TfrmImprese::deleteCurrent(qlonglong id)
{
    return DeleteImpresa(m_dm, id);
}

bool TfrmImprese::print()
{
    return PrintImprese(m_dm);
}

} // namespace zol
