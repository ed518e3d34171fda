#pragma once

#include "archive/Schema.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zol {

class ServerConnection;

// The archive's layout on a PostgreSQL server, made from the same description of the ten tables
// that lays out the embedded table files (Schema): the same columns, types and indexes, each
// table's key an identity column that the server fills (and that no statement may give, so a key
// is never given twice), and the table ZOL_VERSIONI with each table's version stamp (what the
// embedded table files keep as their user_version).
namespace ServerSchema {

// The table of version stamps: one row per table, its major and minor layout numbers.
extern const QString kVersionTable;

QString declaredType(const ColumnDef& column);
// PostgreSQL keeps index names per schema, not per table: the table's name goes in front.
QString indexName(const TableDef& table, const IndexDef& index);
QStringList createStatements(const TableDef& table);
// Every table, the version table and its rows, in order.
QStringList createSchemaStatements();

// The tables of the connection's schema (search_path's first), in alphabetical order.
bool existingTables(ServerConnection& connection, QStringList* tables);

// Whether the database holds the archive at the current layout. False with the connection's
// failure set to NotAnArchive (no version table), OtherVersion (a table missing, or its stamp
// not the current one, named with both versions) or the statement's own failure.
bool checkLayout(ServerConnection& connection);

using StepFunction = std::function<void(const QString& step)>;

// Lays out the archive in the empty database of the connection and loads the municipality list
// into COMUNI, in one transaction: on any failure nothing is left behind. A database that holds
// any table already is refused, naming it and its tables. Fills municipalities (optional) with
// the number of rows of COMUNI.
bool initialise(ServerConnection& connection, QString* error, int* municipalities = nullptr,
                const StepFunction& step = {});

} // namespace ServerSchema
} // namespace zol
