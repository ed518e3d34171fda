/*
 * Reads the rows of one table from a SQLite table file and from the server, both in key order, as
 * lists of text values, and supplies the helpers that build column lists, the key-ordered SELECT,
 * message text and COPY fields. FileRows steps a prepared statement over the file and passes each
 * cell through storedValue, which checks it against the server column's type and width and reports
 * a mismatch as a problem line instead of a value. ServerRows pages through the server table
 * kBatch rows per query, each query starting after the last key seen. Since both sides come in the
 * same key order, firstDifference can walk them side by side.
 */
#include "archive/TransferRows.h"

#include "archive/ServerConnection.h"

#include <QDate>
#include <QRegularExpression>

#include <sqlite3.h>

#include <limits>

namespace zol::transfer {
namespace {

// The pattern fixes the shape of four, two and two digits with dashes, and QDate then refuses a
// day that does not exist, such as a thirtieth of February; both must pass.
bool isDate(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return iso.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

// The stored value of column i of the current row, as text that the server's column takes, or a
// null QVariant for NULL. A value that the column cannot take sets problem (what is wrong with
// it) and gives a null QVariant. SQLite keeps whatever was written, whatever the declared type,
// so every storage class is looked at.
QVariant storedValue(sqlite3_stmt* stmt, int i, const ColumnDef& column, const ServerColumn& server, QString* problem)
{
    // NULL is returned without a problem for every column type, so nullability is not judged here.
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return {};
    // Text is converted only on the paths that need it; a null QString from fromUtf8 becomes an
    // empty one, so an empty stored text is never later taken for NULL.
    const auto text = [&] {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const QString s = QString::fromUtf8(p, sqlite3_column_bytes(stmt, i));
        return s.isNull() ? QStringLiteral("") : s;
    };
    // A blob is refused whatever the column type, the message giving its size in bytes and the
    // kind of value the column expects.
    if (storage == SQLITE_BLOB) {
        *problem = QStringLiteral("contiene un valore binario di %1 byte, non un %2")
                       .arg(sqlite3_column_bytes(stmt, i))
                       .arg(column.type == ColumnType::Text   ? QStringLiteral("testo")
                            : column.type == ColumnType::Date ? QStringLiteral("data")
                                                              : QStringLiteral("numero"));
        return {};
    }
    switch (column.type) {
    case ColumnType::AutoInc:
    case ColumnType::Integer:
    case ColumnType::SmallInt: {
        qint64 value = 0;
        bool ok = false;
        if (storage == SQLITE_INTEGER) {
            value = sqlite3_column_int64(stmt, i);
            ok = true;
        } else if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(stmt, i);
            ok = d == double(qint64(d)) && d > -9.2e18 && d < 9.2e18;
            value = ok ? qint64(d) : 0;
        } else {
            // A text cell must parse as a whole integer: "42" gives 42, "42abc" or an empty text
            // fails.
            value = text().toLongLong(&ok);
        }
        if (!ok) {
            *problem = QStringLiteral("%1 non è un numero intero").arg(shown(text()));
            return {};
        }
        // The range follows the server's type: smallint allows -32768 to 32767, any other type the
        // 32-bit range, so 40000 fails for smallint but passes for integer. A column the server
        // did not describe has an empty type and also gets the 32-bit range.
        const bool small = server.type == QLatin1String("smallint");
        const qint64 low = small ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
        const qint64 high = small ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
        if (value < low || value > high) {
            *problem = QStringLiteral("il numero %1 è fuori dall'intervallo della colonna %2 del server (da %3 a %4)")
                           .arg(value)
                           .arg(server.type.toUpper())
                           .arg(low)
                           .arg(high);
            return {};
        }
        // Sent as decimal text, so a real 3.0 or a text "007" reaches the server as "3" and "7".
        return QString::number(value);
    }
    case ColumnType::Date: {
        const QString s = text();
        // Only a text cell can hold a date; an integer or real is refused even when the column is
        // a date.
        if (storage != SQLITE_TEXT || !isDate(s)) {
            *problem = QStringLiteral("%1 non è una data (AAAA-MM-GG)").arg(shown(s));
            return {};
        }
        return s;
    }
    case ColumnType::Text: {
        const QString s = text();
        // A NUL character is refused before the width is looked at.
        if (s.contains(QChar(0))) {
            *problem = QStringLiteral("il testo %1 contiene un carattere nullo").arg(shown(s));
            return {};
        }
        const qsizetype length = s.toUcs4().size(); // the server counts characters, not UTF-16 units
        // Width 0 means no known limit, so only a positive width is enforced: a 12-character text
        // fails against a width of 10.
        if (server.width > 0 && length > server.width) {
            *problem = QStringLiteral("il testo %1 è lungo %2 caratteri, la colonna del server ne ammette %3")
                           .arg(shown(s))
                           .arg(length)
                           .arg(server.width);
            return {};
        }
        return s;
    }
    }
    return {};
}

} // namespace

// Names in layout order; this order fixes the position of each value in every Row and in every
// SELECT built here.
QString columnList(const TableDef& table)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

// Falls back to 0, the first column, when no column bears the key's name.
int keyIndex(const TableDef& table)
{
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.columns.at(i).name == table.keyColumn)
            return i;
    return 0;
}

// Same key order as ServerRows, so the file's rows and the server's line up one to one.
QString selectAll(const TableDef& table)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columnList(table), table.name, table.keyColumn);
}

// A value for a message: on one line and not longer than a line.
QString shown(const QString& value)
{
    QString s = value;
    // Control characters become spaces, then text over 40 UTF-16 units is cut to 40 plus an
    // ellipsis: a 50-character value shows its first 40.
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("...");
    return QStringLiteral("«%1»").arg(s);
}

QString rowName(const TableDef& table, const QVariant& key)
{
    return QStringLiteral("tabella %1, riga %2 = %3").arg(table.name, table.keyColumn, key.toString());
}

// The server column a column of the layout is checked against when the server is not asked
// (reading back an exported table file).
ServerColumn layoutColumn(const ColumnDef& column)
{
    // SmallInt maps to smallint, Text to character varying with the layout's own width, Date to
    // date, and every other type to integer, so storedValue applies the same limits as against the
    // server.
    switch (column.type) {
    case ColumnType::SmallInt:
        return {QStringLiteral("smallint"), 0};
    case ColumnType::Text:
        return {QStringLiteral("character varying"), column.width};
    case ColumnType::Date:
        return {QStringLiteral("date"), 0};
    default:
        return {QStringLiteral("integer"), 0};
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Equal when both are NULL, or both are non-NULL with the same text; comparing text works
    // because both sides hold values as text.
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

QStringList columnNames(const TableDef& table)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    return names;
}

// A row as COPY takes it: a null QString for NULL, an empty one for an empty text.
QStringList copyFields(const Row& row)
{
    QStringList fields;
    fields.reserve(row.size());
    for (const QVariant& v : row) {
        // A non-null value whose text is null goes out as an empty string, so COPY still tells
        // NULL from empty text.
        if (v.isNull())
            fields << QString();
        else
            fields << (v.toString().isNull() ? QStringLiteral("") : v.toString());
    }
    return fields;
}

// The statement is prepared here; if that fails, next() returns false at once and error() gives
// the connection's error. The TableDef is held by reference and must outlive the object.
FileRows::FileRows(Connection& db, const TableDef& table, const QHash<QString, ServerColumn>& columns)
    : m_db(db), m_table(table), m_columns(columns), m_key(keyIndex(table)), m_statement(db.prepare(selectAll(table)))
{
}

bool FileRows::next(Row* row, QStringList* problems)
{
    if (!m_statement.isValid() || !m_statement.step())
        return false;
    sqlite3_stmt* stmt = m_statement.handle();
    row->clear();
    row->reserve(m_table.columns.size());
    // Columns are read by position, matching the layout because selectAll lists them in the same
    // order.
    for (int c = 0; c < m_table.columns.size(); ++c) {
        const ColumnDef& def = m_table.columns.at(c);
        QString problem;
        // A column missing from m_columns gets a default ServerColumn: empty type and width 0, so
        // the 32-bit range and no text limit.
        row->append(storedValue(stmt, c, def, m_columns.value(def.name), &problem));
        if (!problem.isEmpty()) {
            // The key is read raw from the statement, not from the checked row, so the row can be
            // named even when its own key cell was refused.
            const QVariant k = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, m_key)));
            problems->append(QStringLiteral("Nella %1, colonna %2: %3.").arg(rowName(m_table, k), def.name, problem));
        }
    }
    return true;
}

QString FileRows::error() const
{
    // A failed prepare is reported through the database's error, since no statement exists to ask.
    if (!m_statement.isValid())
        return m_db.error().text;
    return m_statement.error().isError() ? m_statement.error().text : QString();
}

ServerRows::ServerRows(ServerConnection& connection, const TableDef& table)
    : m_connection(connection), m_table(table), m_key(keyIndex(table))
{
}

bool ServerRows::next(Row* row)
{
    // A new query runs only when the current batch is used up.
    if (m_at == m_batch.size()) {
        if (m_done)
            return false;
        // Each batch starts after the last key of the one before: the key's index finds it at once.
        const QString columns = columnList(m_table);
        // m_last is null before the first batch, so the first query has no WHERE clause and no
        // parameter.
        const bool first = m_last.isNull();
        const QString sql = first ? QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT %4")
                                        .arg(columns, m_table.name, m_table.keyColumn)
                                        .arg(kBatch)
                                  : QStringLiteral("SELECT %1 FROM %2 WHERE %3 > $1 ORDER BY %3 LIMIT %4")
                                        .arg(columns, m_table.name, m_table.keyColumn)
                                        .arg(kBatch);
        // On failure the batch is emptied and m_done set, so later calls return false without
        // querying again, and failed() turns true.
        if (!m_connection.query(sql, first ? QVariantList() : QVariantList{m_last}, &m_batch)) {
            m_failed = true;
            m_done = true;
            m_batch.clear();
            m_at = 0;
            return false;
        }
        m_at = 0;
        // A batch shorter than kBatch is the last: 12000 rows come as 5000, 5000 and 2000, and the
        // third sets m_done. When the count is an exact multiple, one more query returns nothing.
        m_done = m_batch.size() < kBatch;
        if (m_batch.isEmpty())
            return false;
        // The last key of this batch is where the next query starts.
        m_last = m_batch.last().value(m_key);
    }
    *row = m_batch.at(m_at++);
    return true;
}

} // namespace zol::transfer
