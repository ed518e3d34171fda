/*
 * Links a view's current row and a data set's recNo in both directions. follow copies the data
 * set's row into the view whenever the data set emits currentChanged, rowsReset or rowsReordered.
 * The lambda on currentRowChanged passes a row the user picked to userMoved, which asks the data
 * set to moveTo it. Two flags stop the echo: m_syncing marks view changes made by follow, which
 * the lambda ignores, and m_userMoving makes follow skip the signals the data set sends while it
 * moves to the user's row.
 */
#include "forms/DatasetBinder.h"

#include "archive/Dataset.h"

#include <QAbstractItemView>
#include <QTimer>

namespace zol {

DatasetBinder::DatasetBinder(QAbstractItemView* view, Dataset* dataset, QObject* parent)
    : QObject(parent), m_view(view), m_dataset(dataset)
{
    connect(dataset, &Dataset::currentChanged, this, &DatasetBinder::follow);
    connect(dataset, &Dataset::rowsReset, this, &DatasetBinder::follow);
    connect(dataset, &Dataset::rowsReordered, this, &DatasetBinder::follow);
    // Bound to the selection model present now, so the view's model must be set before the binder
    // is made.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_syncing && current.isValid())
            userMoved(current.row());
    });
    // Puts the view on the data set's row from the start.
    follow();
}

void DatasetBinder::follow()
{
    // While m_userMoving is set, the view already shows the row being moved to. The QPointers
    // become null once the view or the data set is destroyed.
    if (m_userMoving || !m_view || !m_dataset || !m_view->model() || !m_view->selectionModel())
        return;
    const int row = m_dataset->recNo();
    QItemSelectionModel* selection = m_view->selectionModel();
    m_syncing = true;
    // A recNo of -1, or one past the model's rows, leaves the view with no selection.
    if (row >= 0 && row < m_view->model()->rowCount()) {
        // Keeps the current column; when there is none, column() is -1 and column 0 is used.
        const QModelIndex index = m_view->model()->index(row, qMax(0, selection->currentIndex().column()));
        if (selection->currentIndex().row() != row || !selection->isRowSelected(row)) {
            // In a list of several selected rows, a move of the data set does not undo the
            // user's selection; it only moves the current row.
            const bool multi = m_view->selectionMode() == QAbstractItemView::ExtendedSelection ||
                               m_view->selectionMode() == QAbstractItemView::MultiSelection;
            const auto flags = multi && selection->isRowSelected(row)
                                   ? QItemSelectionModel::Current | QItemSelectionModel::Rows
                                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
            selection->setCurrentIndex(index, flags);
        }
        // Scrolled into view even when the row was already current and selected.
        m_view->scrollTo(index);
    } else {
        selection->clear();
    }
    m_syncing = false;
}

void DatasetBinder::userMoved(int row)
{
    // A click on the row that is already current needs no move.
    if (!m_dataset || row == m_dataset->recNo())
        return;
    m_userMoving = true;
    const bool moved = m_dataset->moveTo(row);
    // Cleared before the deferred follow runs, which would otherwise return at once.
    m_userMoving = false;
    if (!moved) {
        // Put the list back after the selection model has finished its own change.
        QTimer::singleShot(0, this, &DatasetBinder::follow);
    }
}

} // namespace zol
