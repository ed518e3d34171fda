/*
 * Adapts a Dataset to Qt's table model. The constructor ties each data set signal to the matching
 * begin/end call, so views follow inserts, removals, resets and reorders without losing their
 * selection. Columns are the names given to setColumns, or else all the data set's fields; each
 * column is turned into a field position by name. Cells are read with valueAt, so any row shows
 * whatever the current row is. sort() only asks the data set to sort, and its rowsReordered signal
 * then moves the persistent indexes.
 */
#include "archive/DatasetModel.h"

#include "archive/Dataset.h"

#include <QDate>

namespace zol {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), m_dataset(dataset)
{
    // m_resetting keeps begin and end balanced: a second announcement before rowsReset does not
    // begin twice.
    connect(dataset, &Dataset::aboutToResetRows, this, [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    // A rowsReset that came without an announcement still begins a reset, so endResetModel always
    // has its pair.
    connect(dataset, &Dataset::rowsReset, this, [this] {
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // A row out of range, or a model with no columns, sends nothing.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataset, &Dataset::aboutToReorderRows, this, [this] { emit layoutAboutToBeChanged(); });
    connect(dataset, &Dataset::rowsReordered, this, &DatasetModel::reordered);
}

void DatasetModel::reordered(const QList<int>& newRowOf)
{
    // Persistent indexes (selection, current cell) follow their rows: with newRowOf [2,0,1], an
    // index on row 0 moves to row 2. An index past newRowOf becomes invalid.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << (i.row() < newRowOf.size() ? index(newRowOf.at(i.row()), i.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

Dataset* DatasetModel::dataset() const
{
    return m_dataset;
}

void DatasetModel::setColumns(const QStringList& fields, const QStringList& headers)
{
    beginResetModel();
    m_fields = fields;
    m_headers = headers;
    endResetModel();
}

QString DatasetModel::fieldAt(int column) const
{
    // A column past the chosen names gives an empty name.
    if (!m_fields.isEmpty())
        return m_fields.value(column);
    return m_dataset ? m_dataset->fieldNames().value(column) : QString();
}

int DatasetModel::columnOf(const QString& field) const
{
    // The first matching column wins.
    for (int c = 0; c < columnCount(); ++c)
        if (fieldAt(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DatasetModel::fieldIndex(int column) const
{
    return m_dataset ? m_dataset->fieldIndex(fieldAt(column)) : -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataset)
        return 0;
    return m_fields.isEmpty() ? int(m_dataset->fields().size()) : int(m_fields.size());
}

QVariant DatasetModel::value(const QModelIndex& index) const
{
    if (!index.isValid() || !m_dataset)
        return {};
    // A chosen name the data set lacks gives field -1.
    return m_dataset->valueAt(index.row(), fieldIndex(index.column()));
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataset)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = value(index);
        // Dates show with two-digit day and month; every other type is returned unchanged.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        return v;
    }
    case Qt::EditRole:
    case Qt::UserRole:
        return value(index);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < m_headers.size())
        return m_headers.at(section);
    return fieldAt(section);
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    // Out-of-range columns are ignored; the view learns the new order from the reorder signals,
    // not from a reset.
    if (m_dataset && column >= 0 && column < columnCount())
        m_dataset->sortBy(fieldAt(column), order);
}

} // namespace zol
