/*
 * Holds one table's rows in memory, with a current row, an optional sort and an edit buffer.
 * setRows fills the rows at once (sorted when a sort field is set), and deferRows empties them and
 * marks them pending. edit and append copy a row into m_buffer, setValue writes there, and post
 * checks every stored field through checkValue before insertRow or updateRow runs and the row is
 * replaced. Every move first posts the details and then the row being edited; a refused post keeps
 * the row current. Signals go out before and after each change so that views can follow.
 */
#include "archive/Dataset.h"

#include "archive/Cp1252.h"
#include "interaction/Interaction.h"

#include <QDate>

#include <algorithm>
#include <limits>
#include <optional>

namespace zol {

// The user's message for a text longer than its field; width and length are QString::size counts.
QString fieldTooLongMessage(const QString& field, int width, int length)
{
    return QStringLiteral("Il campo %1 accetta al massimo %2 caratteri (ne sono stati inseriti %3): "
                          "il dato non è stato salvato.")
        .arg(field)
        .arg(width)
        .arg(length);
}

// The user's message naming the character that Cp1252::firstUnencodable found in the value.
QString fieldBadCharMessage(const QString& field, const QString& character)
{
    return QStringLiteral("Il campo %1 contiene il carattere \"%2\", che l'archivio non può conservare: "
                          "il dato non è stato salvato.")
        .arg(field, character);
}

Dataset::Dataset(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

// Linear and case-insensitive, so "NOME" finds "Nome"; the first match wins and -1 means none.
int Dataset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Dataset::fieldNames() const
{
    QStringList out;
    for (const Field& f : m_fields)
        out << f.name;
    return out;
}

void Dataset::setFields(const QList<Field>& fields)
{
    m_fields = fields;
}

// The new rows replace the old ones in one reset. The current row is tracked through any sort, so
// the same record stays current.
void Dataset::setRows(QList<Row> rows, int current)
{
    m_pending = false;
    emit aboutToResetRows();
    // Clamped into range: current 7 with 3 rows becomes 2, and with no rows it is always -1.
    current = rows.isEmpty() ? -1 : qBound(0, current, int(rows.size()) - 1);
    if (!m_sortField.isEmpty() && fieldIndex(m_sortField) >= 0 && rows.size() > 1) {
        const QList<int> order = sortedOrder(rows);
        QList<Row> sorted;
        sorted.reserve(rows.size());
        int sortedCurrent = current;
        for (int i = 0; i < order.size(); ++i) {
            sorted.append(std::move(rows[order.at(i)]));
            // If the row at index 2 was current and sorts to the front, sortedCurrent becomes 0.
            if (order.at(i) == current)
                sortedCurrent = i;
        }
        rows = std::move(sorted);
        current = sortedCurrent;
    }
    m_rows = std::move(rows);
    m_current = current;
    m_eof = m_bof = m_rows.isEmpty();
    emit rowsReset();
    emit currentChanged();
}

// Leaves the dataset empty, with m_pending marking rows still to be read; setRows and close clear
// the mark.
void Dataset::deferRows()
{
    emit aboutToResetRows();
    m_rows.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_pending = true;
    emit rowsReset();
    emit currentChanged();
}

// ASCII letters are uppercased directly. Any other character becomes the first character of its
// Unicode decomposition, uppercased, so "è" keys as "E" and sorts beside "e". A character with no
// decomposition is only uppercased.
QString alphabeticalKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80) {
            key += (u >= 'a' && u <= 'z') ? QChar(u - ('a' - 'A')) : c;
            continue;
        }
        const QString d = c.decomposition();
        key += (d.isEmpty() ? c : d.at(0)).toUpper();
    }
    return key;
}

// Returns a permutation of row indices, not the rows. It needs m_sortField to name an existing
// field: every caller checks this first, since fieldIndex's -1 would be passed to at().
QList<int> Dataset::sortedOrder(const QList<Row>& rows) const
{
    const int f = fieldIndex(m_sortField);
    const Field& field = m_fields.at(f);
    const auto valueOf = [&](const Row& r) { return field.derived ? derivedValue(r, f) : r.value(f); };
    // A derived field is worked out for every row: the view may keep what it looks up meanwhile.
    struct BulkRead
    {
        // The guard's destructor calls endBulkRead on every way out, pairing the beginBulkRead
        // below.
        Dataset* d;
        ~BulkRead() { d->endBulkRead(); }
    } bulk{const_cast<Dataset*>(this)};
    const_cast<Dataset*>(this)->beginBulkRead();
    QList<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The keys are taken once per row: a comparison then costs no lookup and no conversion.
    const auto sortBy = [&](auto less) {
        // Descending swaps the arguments instead of reversing the result. The stable sort then
        // keeps equal keys in their incoming order in both directions.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    };
    if (field.type == ColumnType::Text) {
        // Missing values first; then by the alphabetical key, then as written.
        std::vector<std::pair<QString, QString>> keys;
        keys.reserve(rows.size());
        for (const Row& r : rows) {
            const QString text = valueOf(r).toString();
            keys.emplace_back(alphabeticalKey(text), text);
        }
        // An empty text is less than any other, and two empties are equal; so ascending puts them
        // first and descending puts them last.
        sortBy([&](int a, int b) {
            if (keys[b].second.isEmpty())
                return false;
            if (keys[a].second.isEmpty())
                return true;
            return keys[a] < keys[b];
        });
    } else if (field.type == ColumnType::Date) {
        std::vector<qint64> keys;
        keys.reserve(rows.size());
        for (const Row& r : rows) {
            const QDate d = valueOf(r).toDate();
            // An invalid or missing date gets the smallest key, so it sorts with the missing
            // values.
            keys.push_back(d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min());
        }
        sortBy([&](int a, int b) { return keys[a] < keys[b]; });
    } else {
        std::vector<std::pair<bool, qlonglong>> keys;
        keys.reserve(rows.size());
        for (const Row& r : rows) {
            const QVariant v = valueOf(r);
            // A missing value is (false, 0), which is below every present number, negatives
            // included, because false < true.
            keys.emplace_back(!v.isNull() && v.isValid(), v.toLongLong());
        }
        sortBy([&](int a, int b) { return keys[a] < keys[b]; });
    }
    return order;
}

// Gives back the given rows in the dataset's current sort without touching m_rows. With no usable
// sort field or fewer than two rows, they are returned as they came.
QList<Dataset::Row> Dataset::inSortOrder(QList<Row> rows) const
{
    if (m_sortField.isEmpty() || fieldIndex(m_sortField) < 0 || rows.size() < 2)
        return rows;
    const QList<int> order = sortedOrder(rows);
    QList<Row> sorted;
    sorted.reserve(rows.size());
    for (int i : order)
        sorted.append(std::move(rows[i]));
    return sorted;
}

// Records the field under its own spelling and the order, then reorders m_rows in place. With
// fewer than two rows only the setting is stored, for the next setRows.
bool Dataset::sortBy(const QString& field, Qt::SortOrder order)
{
    const int f = fieldIndex(field);
    if (f < 0) {
        setError(QStringLiteral("Il campo %1 non esiste in %2.").arg(field, name()));
        return false;
    }
    ensureRows();
    m_sortField = m_fields.at(f).name;
    m_sortOrder = order;
    if (m_rows.size() < 2)
        return true;
    // The row being edited keeps its place: it is compared by its stored values.
    const QList<int> positions = sortedOrder(m_rows);
    emit aboutToReorderRows();
    QList<int> newRowOf(m_rows.size());
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int i = 0; i < positions.size(); ++i) {
        // newRowOf maps old index to new: positions [2,0,1] give newRowOf[2]=0, [0]=1, [1]=2.
        // Views get this map with rowsReordered, and the current row follows it.
        newRowOf[positions.at(i)] = i;
        sorted.append(std::move(m_rows[positions.at(i)]));
    }
    m_rows = std::move(sorted);
    if (m_current >= 0)
        m_current = newRowOf.at(m_current);
    emit rowsReordered(newRowOf);
    emit currentChanged();
    return true;
}

// Only the setting is dropped: the rows keep their present order until the next setRows.
void Dataset::clearSort()
{
    m_sortField.clear();
    m_sortOrder = Qt::AscendingOrder;
}

// stateChanged is emitted only on a real change.
void Dataset::setState(State s)
{
    if (m_state != s) {
        m_state = s;
        emit stateChanged();
    }
}

// A detail is added once; details are posted before this dataset moves and before it deletes its
// current row.
void Dataset::addDetail(Dataset* detail)
{
    ensureRows();
    if (!m_details.contains(detail))
        m_details.append(detail);
}

void Dataset::reportRefusedPost()
{
    if (m_serverLost)
        return; // told once, by the data module
    // The engine's error is shown with the advice to correct or cancel the row, which stays in
    // edit.
    ui().error(m_error +
               QStringLiteral("\nLa riga di %1 resta in modifica: correggere il dato o annullare la modifica.")
                   .arg(displayName()));
}

// Depth first: every detail posts (and reports its own refusal) before this dataset's edit. The
// first refusal stops the walk.
bool Dataset::postPending()
{
    for (Dataset* d : std::as_const(m_details))
        if (d && !d->postPending())
            return false;
    if (isEditing() && !post()) {
        reportRefusedPost();
        return false;
    }
    return true;
}

bool Dataset::refuseMove()
{
    // The row being edited stays current until it is corrected or cancelled; a walk over the
    // rows ends here instead of asking again for ever.
    m_eof = m_bof = true;
    return false;
}

// m_bof is set even when rows exist, and m_eof only when there are none.
bool Dataset::first()
{
    ensureRows(); // rows not read yet are read now, as every other move does
    if (!postPending())
        return refuseMove();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    m_bof = true;
    emit currentChanged();
    return !m_rows.isEmpty();
}

// m_eof is set on the last row, so a following next() returns false at once.
bool Dataset::last()
{
    ensureRows();
    if (!postPending())
        return refuseMove();
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    emit currentChanged();
    return !m_rows.isEmpty();
}

// At the last row the current row stays, m_eof is set and no signal goes out.
bool Dataset::next()
{
    ensureRows();
    if (!postPending())
        return refuseMove();
    m_bof = false;
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        emit currentChanged();
        return true;
    }
    m_eof = true;
    return false;
}

bool Dataset::prior()
{
    ensureRows();
    if (!postPending())
        return refuseMove();
    m_eof = false;
    if (m_current > 0) {
        --m_current;
        emit currentChanged();
        return true;
    }
    m_bof = true;
    return false;
}

// An out-of-range row returns false and changes nothing. Moving to the current row posts nothing,
// so the edit stays open.
bool Dataset::moveTo(int row)
{
    ensureRows();
    if (row < 0 || row >= m_rows.size())
        return false;
    if (row != m_current && !postPending())
        return refuseMove();
    m_eof = m_bof = false;
    if (row != m_current) {
        m_current = row;
        emit currentChanged();
    }
    return true;
}

// An unknown field or no current row gives an invalid QVariant. While editing, values come from
// the buffer, so values not yet posted are seen.
QVariant Dataset::value(const QString& field) const
{
    ensureRows();
    const int f = fieldIndex(field);
    if (f < 0 || m_current < 0)
        return {};
    if (isEditing()) {
        if (m_fields.at(f).derived)
            return derivedValue(m_buffer, f);
        return m_buffer.value(f);
    }
    return valueAt(m_current, f);
}

// The row being edited is read from the buffer, and every other row from the stored rows. Derived
// fields are worked out from whichever row is read.
QVariant Dataset::valueAt(int row, int field) const
{
    ensureRows();
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    const Row& r = (isEditing() && row == m_current) ? m_buffer : m_rows.at(row);
    if (m_fields.at(field).derived)
        return derivedValue(r, field);
    return r.value(field);
}

// The base dataset has no derived values: every derived field reads as invalid.
QVariant Dataset::derivedValue(const Row&, int) const
{
    return {};
}

// Null, invalid, empty text and blank input all become an invalid QVariant, stored as NULL. A text
// is checked for characters before its width. Whole numbers must fit in 16 bits for SmallInt and
// in 32 bits otherwise, so 40000 is refused for a SmallInt and "abc" for any of them.
bool Dataset::checkValue(const Field& f, const QVariant& v, QVariant* normalised)
{
    if (!v.isValid() || v.isNull()) {
        *normalised = QVariant();
        return true;
    }
    switch (f.type) {
    case ColumnType::Text: {
        const QString s = v.toString();
        if (s.isEmpty()) {
            *normalised = QVariant();
            return true;
        }
        const QString bad = Cp1252::firstUnencodable(s);
        if (!bad.isEmpty()) {
            setError(fieldBadCharMessage(f.name, bad));
            return false;
        }
        if (f.width > 0 && s.size() > f.width) {
            setError(fieldTooLongMessage(f.name, f.width, int(s.size())));
            return false;
        }
        *normalised = s;
        return true;
    }
    case ColumnType::Date: {
        // A QDate is taken as it is; anything else must parse as ISO text such as yyyy-MM-dd.
        QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
        // A QDateTime's text may not parse as a bare date, so its date part replaces what the
        // parse gave.
        if (v.typeId() == QMetaType::QDateTime)
            d = v.toDateTime().date();
        if (!d.isValid()) {
            if (v.toString().trimmed().isEmpty()) {
                *normalised = QVariant();
                return true;
            }
            setError(QStringLiteral("Il campo %1 richiede una data valida.").arg(f.name));
            return false;
        }
        *normalised = d;
        return true;
    }
    case ColumnType::AutoInc:
    case ColumnType::Integer:
    case ColumnType::SmallInt: {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) {
            *normalised = QVariant();
            return true;
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        const qlonglong lo = f.type == ColumnType::SmallInt ? -32768 : -2147483648LL;
        const qlonglong hi = f.type == ColumnType::SmallInt ? 32767 : 2147483647LL;
        if (!ok || n < lo || n > hi) {
            setError(QStringLiteral("Il campo %1 richiede un numero intero tra %2 e %3.").arg(f.name).arg(lo).arg(hi));
            return false;
        }
        *normalised = n;
        return true;
    }
    }
    return false;
}

// Refuses an unknown field, a dataset not in edit and a derived field, each with its own error.
// rowChanged lets views repaint the edited row.
bool Dataset::setValue(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0) {
        setError(QStringLiteral("Il campo %1 non esiste in %2.").arg(field, name()));
        return false;
    }
    if (!isEditing()) {
        setError(QStringLiteral("%1 non è in modifica.").arg(name()));
        return false;
    }
    if (m_fields.at(f).derived) {
        setError(QStringLiteral("Il campo %1 è calcolato e non si può modificare.").arg(field));
        return false;
    }
    // Values are kept as given; post() checks them all, so that a refused value stores nothing.
    m_buffer[f] = value;
    emit rowChanged(m_current);
    return true;
}

// The new row goes both into the buffer and onto the end of m_rows, so views show it at once.
// m_original keeps the row as initNewRow left it. afterInsert runs last, already in Insert state,
// so it can set values.
bool Dataset::append()
{
    ensureRows();
    if (!isActive()) {
        setError(QStringLiteral("%1 non è aperta.").arg(name()));
        return false;
    }
    if (!postPending())
        return false;
    m_buffer = Row(m_fields.size());
    initNewRow(m_buffer);
    m_original = m_buffer;
    const int row = int(m_rows.size());
    emit rowAboutToBeInserted(row);
    m_rows.append(m_buffer);
    m_current = row;
    m_eof = m_bof = false;
    setState(State::Insert);
    emit rowInserted(m_current);
    emit currentChanged();
    if (afterInsert)
        afterInsert(*this);
    return true;
}

// A dataset already in edit or insert keeps its buffer. m_original holds the row as read and goes
// to updateRow along with the checked buffer.
bool Dataset::edit()
{
    ensureRows();
    if (m_state == State::Edit || m_state == State::Insert)
        return true;
    if (m_current < 0) {
        setError(QStringLiteral("%1 non ha righe da modificare.").arg(name()));
        return false;
    }
    m_original = m_rows.at(m_current);
    m_buffer = m_original;
    setState(State::Edit);
    return true;
}

// m_conflict and m_serverLost are reset so that they describe only this attempt. Each stored field
// is checked into a copy; the first refusal returns with the error set and the buffer and state
// untouched, so the user can correct it. The stored row is replaced only after insertRow or
// updateRow succeeds.
bool Dataset::post()
{
    if (!isEditing())
        return true;
    m_error.clear();
    m_conflict = false;
    m_serverLost = false;
    Row checked = m_buffer;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).derived)
            continue;
        QVariant n;
        if (!checkValue(m_fields.at(i), m_buffer.value(i), &n))
            return false;
        checked[i] = n;
    }
    const bool ok = m_state == State::Insert ? insertRow(checked) : updateRow(m_original, checked);
    if (!ok)
        return false;
    m_rows[m_current] = checked;
    m_buffer.clear();
    m_original.clear();
    setState(State::Browse);
    emit rowChanged(m_current);
    emit currentChanged();
    return true;
}

// In Insert the placeholder row is removed, and the current row becomes the one that took its
// place, or the new last one: removing row 3 of 4 leaves current at min(3, 2) = 2. An edit never
// touched m_rows, so views only repaint.
void Dataset::cancel()
{
    if (m_state == State::Insert) {
        const int row = m_current;
        setState(State::Browse);
        removeRowAt(row);
        m_current = qMin(row, int(m_rows.size()) - 1);
        m_eof = m_bof = m_rows.isEmpty();
        emit currentChanged();
    } else if (m_state == State::Edit) {
        setState(State::Browse);
        emit rowChanged(m_current);
        emit currentChanged();
    }
    m_buffer.clear();
    m_original.clear();
}

// A row still being inserted was never stored, so cancelling it is its whole removal. An open edit
// is dropped before the delete.
bool Dataset::remove()
{
    ensureRows();
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    if (m_current < 0) {
        setError(QStringLiteral("%1 non ha righe da eliminare.").arg(name()));
        return false;
    }
    m_conflict = false;
    m_serverLost = false;
    if (m_state == State::Edit)
        cancel();
    // The rows that follow this one are saved before it goes (or it stays, with the reason).
    for (Dataset* d : std::as_const(m_details))
        if (d && !d->postPending())
            return false;
    // If deleteRow fails, the row stays and the current row does not move.
    if (!deleteRow(m_rows.at(m_current)))
        return false;
    const int row = m_current;
    removeRowAt(row);
    m_current = qMin(row, int(m_rows.size()) - 1);
    m_eof = m_bof = m_rows.isEmpty();
    emit currentChanged();
    return true;
}

// The removal sits between the before and after signals that views need.
void Dataset::removeRowAt(int row)
{
    emit rowAboutToBeRemoved(row);
    m_rows.removeAt(row);
    emit rowRemoved(row);
}

// A text value matches case-insensitively as text. Otherwise NULL matches only NULL, and any other
// value matches on equality or equal text, so 5 finds "5". The move can still be refused if the
// pending post fails.
bool Dataset::locate(const QString& field, const QVariant& value)
{
    ensureRows();
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    const bool isText = value.typeId() == QMetaType::QString;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant v = valueAt(i, f);
        const bool match = isText ? v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0
                                  : (v.isNull() ? value.isNull() : v == value || v.toString() == value.toString());
        if (match)
            return moveTo(i);
    }
    return false;
}

// An open edit is dropped, not posted, and the dataset ends empty and Inactive.
void Dataset::close()
{
    if (isEditing())
        cancel();
    m_pending = false;
    emit aboutToResetRows();
    m_rows.clear();
    m_current = -1;
    m_eof = m_bof = true;
    setState(State::Inactive);
    emit rowsReset();
    emit currentChanged();
}

} // namespace zol

namespace zol {

// The user's message that another user changed the record meanwhile, naming its table and record.
QString conflictMessage(const QString& table, const QString& record)
{
    return QStringLiteral("Il dato è stato modificato da un altro utente nel frattempo.\nTabella %1: %2.").arg(table, record);
}

} // namespace zol
