#pragma once

#include "archive/Connection.h"
#include "archive/Schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zol {

class ServerConnection;

// The rows of one table as ServerTransfer moves and compares them between a table file and the
// server, a row at a time or a batch at a time, so that a table of any size takes little memory.
namespace transfer {

// What the server says of one column: its type as information_schema names it and, for a text,
// its width in characters.
struct ServerColumn
{
    QString type;
    int width = 0;
};

// A row as both sides can show it: each value as text (numbers in decimal, dates as YYYY-MM-DD),
// a null QVariant for NULL.
using Row = QVariantList;

QStringList columnNames(const TableDef& table);
QString columnList(const TableDef& table); // "A, B, C"
int keyIndex(const TableDef& table);
QString selectAll(const TableDef& table); // every column, in key order

// A value for a message: between «», on one line and not longer than a line.
QString shown(const QString& value);
// "tabella IMPRESE, riga ID_IMPRESA = 7"
QString rowName(const TableDef& table, const QVariant& key);
// The server column a column of the layout stands for, when the server is not asked.
ServerColumn layoutColumn(const ColumnDef& column);
bool sameValue(const QVariant& a, const QVariant& b);
// A row as COPY takes it: a null QString for NULL, an empty one for an empty text.
QStringList copyFields(const Row& row);

// The rows of a table file at the current layout, in key order, one at a time, each value checked
// against the server's columns. SQLite keeps whatever was written, whatever the declared type: a
// value the server's column cannot take (a text too wide, a number out of range or not whole, a
// date that is not a date, a blob, a null character) is named, never passed on.
class FileRows
{
public:
    FileRows(Connection& db, const TableDef& table, const QHash<QString, ServerColumn>& columns);
    // The next row; false at the end and on a failure (error() then tells). A value that does not
    // fit adds a line ("Nella tabella T, riga K = n, colonna C: ...") to problems and is NULL in the row.
    bool next(Row* row, QStringList* problems);
    QString error() const;

private:
    Connection& m_db;
    const TableDef& m_table;
    QHash<QString, ServerColumn> m_columns;
    int m_key;
    Statement m_statement;
};

// The rows of a server table in key order, fetched a batch at a time.
class ServerRows
{
public:
    static constexpr int kBatch = 5000;
    ServerRows(ServerConnection& connection, const TableDef& table);
    // The next row; false at the end and on a failure (failed() then tells; the connection's
    // errorText() says why).
    bool next(Row* row);
    bool failed() const { return m_failed; }

private:
    ServerConnection& m_connection;
    const TableDef& m_table;
    int m_key;
    QList<QVariantList> m_batch;
    qsizetype m_at = 0;
    QVariant m_last;
    bool m_done = false;
    bool m_failed = false;
};

// Compares a table on both sides row by row: nextOriginal gives the rows where they came from,
// nextCopy where they went (named copyName in the message). The first difference for the user,
// empty when the two are equal; the callers set readError instead when a side cannot be read.
template <typename Original, typename Copy>
QString firstDifference(const TableDef& table, Original nextOriginal, Copy nextCopy, const QString& copyName,
                        QString* readError)
{
    const int key = keyIndex(table);
    const auto show = [](const QVariant& v) { return v.isNull() ? QStringLiteral("NULL") : shown(v.toString()); };
    Row a, b;
    qint64 originals = 0, copies = 0;
    for (;;) {
        const bool hasA = nextOriginal(&a);
        const bool hasB = nextCopy(&b);
        if (!readError->isEmpty())
            return {};
        originals += hasA;
        copies += hasB;
        if (!hasA || !hasB) {
            while (hasA && nextOriginal(&a))
                ++originals;
            while (hasB && nextCopy(&b))
                ++copies;
            if (!readError->isEmpty() || originals == copies)
                return {};
            return QStringLiteral("Nel %1 la tabella %2 ha %3 righe invece di %4.")
                .arg(copyName, table.name)
                .arg(copies)
                .arg(originals);
        }
        for (int c = 0; c < table.columns.size(); ++c)
            if (!sameValue(a.value(c), b.value(c)))
                return QStringLiteral("Nel %1 la %2, colonna %3, vale %4 invece di %5.")
                    .arg(copyName, rowName(table, a.value(key)), table.columns.at(c).name, show(b.value(c)),
                         show(a.value(c)));
    }
}

} // namespace transfer
} // namespace zol
