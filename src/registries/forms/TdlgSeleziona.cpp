/*
 * Builds the selection list for one registry kind. RegistrySearch::selectionList supplies the
 * table, key, columns and sort field; a RegistryListModel reads them and a DataGrid shows them.
 * Seleziona, a double click or Enter stores the current row's key, plus ID_COMUNE for companies,
 * and accepts. done() zeroes the key on any other close. Aggiorna reads the list again through
 * rereadKeepingPlace.
 */
#include "registries/forms/TdlgSeleziona.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "forms/ListRefresh.h"
#include "interaction/Interaction.h"
#include "registries/RegistryListModel.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryForms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgSeleziona::TdlgSeleziona(Tdm& dm, QChar kind, QWidget* parent) : QDialog(parent), m_dm(dm), m_kind(kind)
{
    setObjectName(QStringLiteral("DSeleziona"));
    setWindowTitle(QStringLiteral("Selezione..."));
    setModal(true);

    const RegistryLists::Definition list = RegistrySearch::selectionList(m_kind);
    m_list = new RegistryListModel(m_dm, list.table, list.key, list.columns, this);
    m_list->setOrder(m_list->columnOf(list.sortField), Qt::AscendingOrder);
    {
        // The busy cursor lasts only for this block. A failed read is reported, but the dialog
        // still opens on whatever the model holds.
        BusyCursor busy;
        if (!m_list->reload())
            ui().error(QStringLiteral("Impossibile leggere l'elenco:\n%1").arg(m_list->errorString()), windowTitle());
    }
    GridSel = new DataGrid;
    GridSel->setObjectName(QStringLiteral("GridSel"));
    GridSel->setAccessibleName(QStringLiteral("Elenco tra cui scegliere"));
    GridSel->setShowGrid(false);
    GridSel->setListModel(m_list);
    // Only the first column's width is set. Every column from index 2 on is hidden below, so two
    // stay visible.
    GridSel->setColumnWidths({170});
    // The seat's key goes with a company chosen; it is not shown.
    for (int c = 2; c < m_list->columnCount(); ++c)
        GridSel->setColumnHidden(c, true);
    // The first row starts as current so that Enter selects at once; an empty list has no current
    // row.
    if (m_list->rowCount() > 0)
        GridSel->setCurrentIndex(m_list->index(0, 0));
    connect(GridSel, &DataGrid::rowActivated, this, &TdlgSeleziona::GridSelDblClick);

    bSeleziona = registryButton(QStringLiteral("&Seleziona"), QStringLiteral("bSeleziona"));
    bAggiorna = refreshButton(QStringLiteral("A&ggiorna"));
    bAnnulla = registryButton(QStringLiteral("&Annulla"), QStringLiteral("bAnnulla"));
    connect(bSeleziona, &QPushButton::clicked, this, &TdlgSeleziona::GridSelDblClick);
    installRefresh(
        this, {GridSel}, [this] { bAggiornaClick(); }, bAggiorna);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bAggiorna);
    buttons->addStretch();
    buttons->addWidget(bSeleziona);
    buttons->addWidget(bAnnulla);
    auto* top = new QVBoxLayout(this);
    top->addWidget(GridSel, 1);
    top->addLayout(buttons);
    resize(560, 460);
    setDefaultButton(bSeleziona);
    setTabOrder(GridSel, bAggiorna);
    setTabOrder(bAggiorna, bSeleziona);
    setTabOrder(bSeleziona, bAnnulla);
    GridSel->setFocus();
}

void TdlgSeleziona::GridSelDblClick()
{
    const int row = GridSel->currentIndex().row();
    // With no current row, index() gives row -1, so the select button does nothing.
    if (row < 0 || row >= m_list->rowCount())
        return;
    m_id = m_list->keyAt(row);
    // Only companies, the kinds other than 'R' and 'P', carry ID_COMUNE, whose column is found by
    // its name.
    if (m_kind != QLatin1Char('R') && m_kind != QLatin1Char('P'))
        m_idComune = m_list->valueAt(row, m_list->columnOf(QStringLiteral("ID_COMUNE"))).toLongLong();
    accept();
}

void TdlgSeleziona::bAggiornaClick()
{
    BusyCursor busy;
    // The callbacks give rereadKeepingPlace what it needs to land on the same entry: the reload, a
    // row's key before it, a key's row after it, and a way to set the current row.
    rereadKeepingPlace(
        GridSel,
        [this] {
            if (m_list->reload())
                return true;
            ui().error(QStringLiteral("Impossibile leggere l'elenco:\n%1").arg(m_list->errorString()), windowTitle());
            return false;
        },
        [this](int row) { return m_list->keyAt(row); }, [this](qlonglong key) { return m_list->rowOfKey(key); },
        [this](int row) { GridSel->setCurrentIndex(m_list->index(row, 0)); });
}

void TdlgSeleziona::done(int result)
{
    // Annulla, Escape and the close box all come here with a non-accepted result. They zero m_id,
    // so chosenId() reads 0 after a cancel even if a row was picked earlier.
    if (result != QDialog::Accepted)
        m_id = 0;
    QDialog::done(result);
}

} // namespace zol
