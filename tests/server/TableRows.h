#pragma once

#include <QStringList>

namespace zol {
struct TableDef;
class ServerConnection;
}

namespace zol::test {

// Every row of a table, in key order, as "value|value|..." with "<null>" for a missing value: from
// the table file of an embedded archive's data folder, or from a server archive. Two archives
// hold the same rows when the lists are equal. A table that cannot be read gives one line saying
// why.
QStringList embeddedRows(const QString& dataFolder, const TableDef& table);
QStringList serverRows(ServerConnection& c, const TableDef& table);

} // namespace zol::test
