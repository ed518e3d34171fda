#include "registries/RegistryListModel.h"

#include "archive/Dataset.h"
#include "archive/Tdm.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace zol {

namespace {

// One row's place in the order of a column: the same rules as Dataset::sortBy (missing values
// first, numbers by value, texts by their alphabetical key and then as written), and SQLite's
// ranking of the kinds of value for what a column should not hold (a text in a number column).
struct SortEntry
{
    qlonglong key = 0;
    int rank = 0; // 0 missing, 1 number, 2 text, 3 anything else
    double number = 0;
    QString alphabetical;
    QString text;
    QByteArray bytes;
};

SortEntry entryOf(qlonglong key, const QVariant& v, bool* plain)
{
    SortEntry e;
    e.key = key;
    *plain = true;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        e.rank = 1;
        e.number = v.toDouble();
        break;
    case QMetaType::QString: {
        e.text = v.toString();
        if (e.text.isEmpty()) {
            // An empty text is a missing value, as the archive stores one; the engine puts it
            // after the numbers.
            e.rank = 0;
            *plain = false;
        } else {
            e.rank = 2;
            *plain = RegistryListModel::isPlainText(e.text);
            e.alphabetical = *plain ? e.text : alphabeticalKey(e.text);
        }
        break;
    }
    case QMetaType::QByteArray:
        e.rank = 3;
        e.bytes = v.toByteArray();
        break;
    default:
        e.rank = 0;
        break;
    }
    return e;
}

bool ascendingLess(const SortEntry& a, const SortEntry& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    switch (a.rank) {
    case 1:
        return a.number < b.number;
    case 2:
        if (a.alphabetical != b.alphabetical)
            return a.alphabetical < b.alphabetical;
        return a.text < b.text;
    case 3:
        return a.bytes < b.bytes;
    default:
        return false;
    }
}

QString placeholders(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace

bool RegistryListModel::isPlainText(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x80 || (u >= 'a' && u <= 'z'))
            return false;
    }
    return true;
}

RegistryListModel::RegistryListModel(Tdm& dm, const QString& table, const QString& keyColumn,
                                     const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_dm(dm), m_table(table), m_key(keyColumn), m_columns(columns)
{
}

QString RegistryListModel::expressionOf(int column) const
{
    const Column& c = m_columns.at(column);
    return c.expression.isEmpty() ? c.field : c.expression;
}

int RegistryListModel::columnOf(const QString& field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

bool RegistryListModel::readKeys(int column, Qt::SortOrder order, QVector<qlonglong>* keys)
{
    const bool sorted = column >= 0 && column < m_columns.size();
    // The engine orders by the column (from an index where there is one); only the texts the
    // engine cannot order as a reader would (accents, small letters) are placed here.
    QString sql = QStringLiteral("SELECT %1").arg(m_key);
    if (sorted)
        sql += QStringLiteral(", %1").arg(expressionOf(column));
    sql += QStringLiteral(" FROM %1").arg(m_table);
    if (sorted)
        sql += order == Qt::DescendingOrder ? QStringLiteral(" ORDER BY 2 DESC, 1") : QStringLiteral(" ORDER BY 2, 1");
    else
        sql += QStringLiteral(" ORDER BY 1");
    Statement s = m_dm.db().prepare(sql);
    if (!s.isValid()) {
        m_error = m_dm.db().error().text;
        return false;
    }
    keys->clear();
    std::vector<SortEntry> plain;
    std::vector<SortEntry> others;
    while (s.step()) {
        const qlonglong key = s.value(0).toLongLong();
        if (!sorted) {
            keys->append(key);
            continue;
        }
        bool isPlain = true;
        SortEntry e = entryOf(key, s.value(1), &isPlain);
        (isPlain ? plain : others).push_back(std::move(e));
    }
    if (s.error().isError()) {
        m_error = s.error().text;
        keys->clear();
        return false;
    }
    if (!sorted)
        return true;
    const auto less = [order](const SortEntry& a, const SortEntry& b) {
        return order == Qt::DescendingOrder ? ascendingLess(b, a) : ascendingLess(a, b);
    };
    // An engine that orders texts by another collation, or puts missing values last (a server
    // archive), gives the plain rows in another order: they are then put in order here too.
    if (!std::is_sorted(plain.begin(), plain.end(), less))
        std::stable_sort(plain.begin(), plain.end(), less);
    std::stable_sort(others.begin(), others.end(), less);
    keys->reserve(int(plain.size() + others.size()));
    auto p = plain.cbegin();
    auto o = others.cbegin();
    while (p != plain.cend() || o != others.cend()) {
        // Rows of the same value keep the engine's order (by key): the plain row first on a tie.
        if (o == others.cend() || (p != plain.cend() && !less(*o, *p)))
            keys->append((p++)->key);
        else
            keys->append((o++)->key);
    }
    return true;
}

bool RegistryListModel::reload()
{
    QVector<qlonglong> keys;
    const bool ok = readKeys(m_sortColumn, m_sortOrder, &keys);
    beginResetModel();
    m_keys = std::move(keys);
    dropPages();
    endResetModel();
    if (ok)
        m_error.clear();
    return ok;
}

void RegistryListModel::clear()
{
    beginResetModel();
    m_keys.clear();
    dropPages();
    endResetModel();
}

bool RegistryListModel::sortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        return false;
    QVector<qlonglong> keys;
    if (!readKeys(column, order, &keys))
        return false;
    m_error.clear();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows a view holds on to (its current row, its selection) follow their entries.
    const QModelIndexList before = persistentIndexList();
    QVector<qlonglong> oldKeys;
    oldKeys.reserve(before.size());
    QHash<qlonglong, int> newRow;
    for (const QModelIndex& i : before) {
        oldKeys << keyAt(i.row());
        newRow.insert(oldKeys.last(), -1);
    }
    if (!newRow.isEmpty()) {
        for (int r = 0; r < keys.size(); ++r) {
            auto it = newRow.find(keys.at(r));
            if (it != newRow.end())
                it.value() = r;
        }
    }
    m_keys = std::move(keys);
    m_sortColumn = column;
    m_sortOrder = order;
    dropPages();
    QModelIndexList after;
    after.reserve(before.size());
    for (int n = 0; n < before.size(); ++n) {
        const int r = newRow.value(oldKeys.at(n), -1);
        after << (r >= 0 ? index(r, before.at(n).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

void RegistryListModel::sort(int column, Qt::SortOrder order)
{
    sortByColumn(column, order);
}

qlonglong RegistryListModel::keyAt(int row) const
{
    return row >= 0 && row < m_keys.size() ? m_keys.at(row) : 0;
}

int RegistryListModel::rowOfKey(qlonglong key) const
{
    return int(m_keys.indexOf(key));
}

void RegistryListModel::dropPages() const
{
    m_pages.clear();
    m_pageUse.clear();
}

const QVector<QVariantList>* RegistryListModel::page(int index) const
{
    auto it = m_pages.constFind(index);
    if (it != m_pages.constEnd()) {
        if (m_pageUse.last() != index) {
            m_pageUse.removeOne(index);
            m_pageUse.append(index);
        }
        return &it.value();
    }
    const int first = index * kPageRows;
    const int count = std::min<int>(kPageRows, int(m_keys.size()) - first);
    if (count <= 0)
        return nullptr;
    QString sql = QStringLiteral("SELECT %1").arg(m_key);
    for (int c = 0; c < m_columns.size(); ++c)
        sql += QStringLiteral(", %1").arg(expressionOf(c));
    // Always as many parameters as a whole page, so that the engine may keep one statement.
    sql += QStringLiteral(" FROM %1 WHERE %2 IN (%3)").arg(m_table, m_key, placeholders(kPageRows));
    Statement s = m_dm.db().prepare(sql);
    QHash<qlonglong, QVariantList> byKey;
    if (s.isValid()) {
        for (int i = 0; i < kPageRows; ++i)
            s.bind(i + 1, i < count ? QVariant(m_keys.at(first + i)) : QVariant());
        while (s.step()) {
            QVariantList values;
            values.reserve(m_columns.size());
            for (int c = 0; c < m_columns.size(); ++c)
                values << s.value(c + 1);
            byKey.insert(s.value(0).toLongLong(), values);
        }
    }
    // A row gone meanwhile (deleted elsewhere), or a page that cannot be read, shows empty cells
    // until the list is read again.
    QVector<QVariantList> rows(count);
    for (int i = 0; i < count; ++i)
        rows[i] = byKey.value(m_keys.at(first + i));
    ++m_pagesRead;
    if (m_pages.size() >= kKeptPages)
        m_pages.remove(m_pageUse.takeFirst());
    m_pageUse.append(index);
    return &m_pages.insert(index, rows).value();
}

QVariant RegistryListModel::valueAt(int row, int column) const
{
    if (row < 0 || row >= m_keys.size() || column < 0 || column >= m_columns.size())
        return {};
    const QVector<QVariantList>* rows = page(row / kPageRows);
    if (!rows)
        return {};
    return rows->at(row % kPageRows).value(column);
}

int RegistryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int RegistryListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RegistryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole))
        return {};
    return valueAt(index.row(), index.column());
}

QVariant RegistryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_columns.value(section).header;
}

} // namespace zol
