/*
 * Sets up a read-only table view that selects whole rows and works in two modes. setDataset builds
 * a DatasetModel owned by the grid, plus a DatasetBinder that ties the grid's current row to the
 * data set's current row. setListModel shows an outside model with no binder and leaves m_model
 * null. headingClicked uses that null to choose its mode: in data set mode it sorts the data set
 * by the clicked column's field, otherwise it calls the model's sort(). Enter and a double click
 * both end in rowActivated with the current row.
 */
#include "forms/DataGrid.h"

#include "archive/Dataset.h"
#include "archive/DatasetModel.h"
#include "forms/DatasetBinder.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace zol {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false); // Tab leaves the grid for the next control
    // Rows of one height: the view then never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Font height plus 6 pixels of padding; with Fixed mode every row has this height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headingClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click below the last row gives an invalid index and emits nothing.
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

void DataGrid::setDataset(Dataset* dataset, const QStringList& fields, const QStringList& headers)
{
    // The old binder watches the old data set and the old selection model, so it goes before the
    // model is replaced.
    delete m_binder;
    m_binder = nullptr;
    QAbstractItemModel* old = model();
    m_model = new DatasetModel(dataset, this);
    m_model->setColumns(fields, headers);
    setModel(m_model);
    // Deleted only after setModel, so the view never holds a deleted model, and only when the grid
    // is its parent.
    if (old && old->parent() == this)
        delete old;
    // Made after setModel, because setModel gives the view a new selection model and the binder
    // connects to the one it finds at construction.
    m_binder = new DatasetBinder(this, dataset, this);
}

void DataGrid::setListModel(QAbstractItemModel* model)
{
    delete m_binder;
    m_binder = nullptr;
    QAbstractItemModel* old = QTableView::model();
    // A null m_model marks list-model mode: dataset() returns null and a heading click calls the
    // model's sort().
    m_model = nullptr;
    setModel(model);
    // The check old != model keeps a model passed again from being deleted while it is in use.
    if (old && old->parent() == this && old != model)
        delete old;
}

Dataset* DataGrid::dataset() const
{
    return m_model ? m_model->dataset() : nullptr;
}

void DataGrid::setColumnWidths(const QList<int>& widths)
{
    // Columns past the list keep their width; the last column stretches to fill the grid anyway.
    for (int c = 0; c < widths.size(); ++c)
        setColumnWidth(c, widths.at(c));
}

void DataGrid::setSortable(bool sortable)
{
    m_sortable = sortable;
    // A header that cannot be clicked emits no sectionClicked, so headingClicked is not even
    // reached.
    horizontalHeader()->setSectionsClickable(sortable);
    if (!sortable)
        horizontalHeader()->setSortIndicatorShown(false);
}

void DataGrid::setMultiSelection(bool multi)
{
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    if (selectionModel()) {
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows << i.row();
    }
    // Sorted because the selection keeps the order of the user's clicks: Ctrl-clicking rows 7 and
    // then 2 gives {2, 7}.
    std::sort(rows.begin(), rows.end());
    // With nothing selected, the data set's current row stands in; with no data set or a recNo of
    // -1, the list stays empty.
    if (rows.isEmpty() && dataset() && dataset()->recNo() >= 0)
        rows << dataset()->recNo();
    return rows;
}

void DataGrid::headingClicked(int column)
{
    if (!m_sortable || !model())
        return;
    QHeaderView* h = horizontalHeader();
    // A second click on the same heading: the header has already turned its indicator round.
    const bool same = h->isSortIndicatorShown() && h->sortIndicatorSection() == column;
    // A first click on column 2 while the indicator is on column 0 sorts ascending. A second click
    // on column 2 reads the order the header has already flipped, which is descending.
    const Qt::SortOrder order = same ? h->sortIndicatorOrder() : Qt::AscendingOrder;
    if (m_model && dataset()) {
        // If the data set refuses the sort, the indicator is left as it was. A sort it accepts
        // reaches the view through rowsReordered, which the binder follows.
        if (!dataset()->sortBy(m_model->fieldAt(column), order))
            return;
    } else if (!m_model) {
        model()->sort(column, order);
        // The model moved the current row to a new position, so it is scrolled back into view.
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    } else {
        // A DatasetModel with no data set behind it has nothing to sort.
        return;
    }
    // Set only after a sort was applied, so the indicator shows the order the rows are actually
    // in.
    h->setSortIndicatorShown(true);
    h->setSortIndicator(column, order);
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        // Taken here, so that it does not also press the window's default button.
        emit rowActivated(currentIndex().row());
        event->accept();
        return;
    }
    // Other keys keep the view's own handling. In data set mode, an arrow key's move of the
    // current row reaches the data set through the binder.
    QTableView::keyPressEvent(event);
}

} // namespace zol
