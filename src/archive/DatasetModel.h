#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace zol {

class Dataset;

// A grid's view of a data set: one row per row, the chosen fields as columns (all fields when
// none are chosen), headers as given. It follows the data set as it moves, posts and reloads:
// a row added or removed is signalled as such, so that a view keeps its selection and scroll
// position; only reading the rows again resets it. Sorting belongs to the data set
// (Dataset::sortBy), so that the grid's order and the order the program walks are one: sort()
// asks the data set, and the view is told of the new order without a reset.
//
// Qt::DisplayRole gives dates as dd/MM/yyyy; Qt::EditRole gives the values with their types.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataset() const;

    // The fields to show, in order, and their headers (the field names when headers is empty).
    void setColumns(const QStringList& fields, const QStringList& headers = {});
    QString fieldAt(int column) const;
    int columnOf(const QString& field) const; // -1 when the field is not shown

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // The value of a cell as the data set holds it.
    QVariant value(const QModelIndex& index) const;

private:
    int fieldIndex(int column) const;
    void reordered(const QList<int>& newRowOf);
    QPointer<Dataset> m_dataset;
    QStringList m_fields;
    QStringList m_headers;
    bool m_resetting = false;
};

} // namespace zol
