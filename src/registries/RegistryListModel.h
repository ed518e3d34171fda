#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace zol {

class Tdm;

// The rows of a registry list (applicants, professionals, companies, the selection list) as a
// grid shows them, for registries of any size: the model keeps only the keys of the rows, in the
// order of the sort column, and reads the rows it is asked to show a page at a time, keeping a
// few pages. Opening a list of 100,000 applicants costs one SELECT of the keys and the sort
// column; the other columns are read for the rows on screen only.
//
// Texts are in the order an Italian reader expects (alphabeticalKey: accents and case aside),
// missing values first when ascending, rows with the same value in the order they were entered
// (by key): the order of Dataset::sortBy, so that a list looks the same however it is read.
//
// A column is a field of the table or an expression over the table's row (the seat's name of a
// company, from COMUNI): expressions are written by the core code that defines the list, never
// taken from the user.
class RegistryListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;      // the name the column goes by (a field of the table, or a lookup's name)
        QString header;     // the heading shown
        QString expression; // SQL over the table's row; empty: the field itself
    };

    RegistryListModel(Tdm& dm, const QString& table, const QString& keyColumn, const QList<Column>& columns,
                      QObject* parent = nullptr);

    QString tableName() const { return m_table; }
    QString keyColumn() const { return m_key; }

    // Reads the keys again in the current order (a reset of the model). False when the table
    // cannot be read: the list is then empty and errorString() says why.
    bool reload();
    // The order the next reload() reads the rows in (-1: by key).
    void setOrder(int column, Qt::SortOrder order)
    {
        m_sortColumn = column;
        m_sortOrder = order;
    }
    // Drops the rows (the table is closed or unavailable).
    void clear();
    // Puts the rows in the order of a column; the rows the views hold (current row, selection)
    // stay on their entries. False when the keys cannot be read (the order stays as it was).
    bool sortByColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    QString fieldAt(int column) const { return m_columns.value(column).field; }
    int columnOf(const QString& field) const;

    // The key of a row; 0 outside the list.
    qlonglong keyAt(int row) const;
    // The row of a key; -1 when it is not in the list.
    int rowOfKey(qlonglong key) const;
    // A column's value on a row, read from the archive if its page is not kept.
    QVariant valueAt(int row, int column) const;

    QString errorString() const { return m_error; }
    // How many pages have been read from the archive since the model was made (for tests and the
    // benchmark: a list must not read what nobody looks at).
    int pagesRead() const { return m_pagesRead; }

    // A text whose alphabetical key is itself (capitals, digits and signs of ASCII): an engine's
    // plain order of such texts is already the readers' order.
    static bool isPlainText(const QString& text);

    static constexpr int kPageRows = 128;
    static constexpr int kKeptPages = 16;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString expressionOf(int column) const;
    bool readKeys(int column, Qt::SortOrder order, QVector<qlonglong>* keys);
    const QVector<QVariantList>* page(int index) const;
    void dropPages() const;

    Tdm& m_dm;
    QString m_table;
    QString m_key;
    QList<Column> m_columns;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QVector<qlonglong> m_keys;
    QString m_error;
    // Pages read (page index -> its rows' values, in column order), the most recently used last.
    mutable QHash<int, QVector<QVariantList>> m_pages;
    mutable QList<int> m_pageUse;
    mutable int m_pagesRead = 0;
};

} // namespace zol
