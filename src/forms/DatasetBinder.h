#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace zol {

class Dataset;

// Keeps a list's current row and the data set's current row one: the list follows the data set
// as it moves (by code, by a search, after a reload or a new sort: the row is selected and
// scrolled into view), and a row the user selects becomes the data set's current row. When the
// data set refuses to move (its row in edit cannot be saved: it has told the user why), the
// list goes back to the row that stays current.
//
// The rows of the list's model must be the rows of the data set, in its order (DatasetModel, or
// a model derived from it); sort through the data set, not through a proxy. DataGrid makes one
// for itself; a window with its own list model makes one beside it:
//
//     new DatasetBinder(m_list, &m_dm.ttDENUNCE, m_list);
class DatasetBinder : public QObject
{
    Q_OBJECT
public:
    DatasetBinder(QAbstractItemView* view, Dataset* dataset, QObject* parent = nullptr);

    // Selects the data set's current row in the list (done by itself on every move).
    void follow();

private:
    void userMoved(int row);

    QPointer<QAbstractItemView> m_view;
    QPointer<Dataset> m_dataset;
    bool m_syncing = false;    // the list is being set to the data set's row
    bool m_userMoving = false; // the data set is being moved to the user's row
};

} // namespace zol
