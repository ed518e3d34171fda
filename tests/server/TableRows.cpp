/*
 * Reads a table's rows from either archive kind into the same text form, so a test can compare an
 * embedded and a server archive line by line. Both functions build one SELECT of the table's
 * declared columns, ordered by its key column. Both turn each row into its values joined by '|',
 * with <null> for a NULL.
 */
#include "TableRows.h"

#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"

namespace zol::test {

QStringList embeddedRows(const QString& dataFolder, const TableDef& table)
{
    Connection db;
    // The embedded table is a file of its own in the data folder; if it cannot be opened, the
    // result is one line giving the reason instead of rows.
    if (!db.open(dataFolder + table.fileName(), false, true))
        return {QStringLiteral("not readable: ") + db.error().text};
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    Statement s =
        db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(','), table.name, table.keyColumn));
    QStringList rows;
    while (s.step()) {
        QStringList values;
        for (int i = 0; i < names.size(); ++i)
            values << (s.value(i).isNull() ? QStringLiteral("<null>") : s.value(i).toString());
        rows << values.join('|');
    }
    return rows;
}

QStringList serverRows(ServerConnection& c, const TableDef& table)
{
    QStringList names;
    for (const ColumnDef& col : table.columns)
        names << col.name;
    QList<QVariantList> result;
    if (!c.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(','), table.name, table.keyColumn), {},
                 &result))
        return {QStringLiteral("not readable: ") + c.errorText()};
    QStringList rows;
    for (const QVariantList& r : result) {
        QStringList values;
        for (const QVariant& v : r)
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        rows << values.join('|');
    }
    return rows;
}

} // namespace zol::test
