#pragma once

#include "archive/Installer.h"
#include "archive/Schema.h"

#include <QList>
#include <QString>

namespace zol {

// The archive as the earliest versions of the program laid it out ("1.0"): the registries and
// the link tables of professionals and companies with a plain id column (no primary key),
// RICHIEDENTI and IMPRESE without their municipality ids (added at 1.1), and DENUNCE at 1.0,
// whose requests still hold their cadastral unit, professional and company in their own columns.
// Used to make archives that the upgrade at start brings to the current layout: zolctl init
// --layout 1.0, the tests and the benchmark.
namespace LegacyLayout {

// The ten tables at layout 1.0, in the order of Schema::tables().
const QList<TableDef>& tables();
const TableDef* table(const QString& name);

// A new program folder, as Installer::createProgramFolder lays it out, with the tables at 1.0.
bool createProgramFolder(const QString& folder, QString* error, const Installer::StepFunction& step = {});

// Creates one empty table file at layout 1.0; false when the file exists already.
bool createTableFile(const QString& path, const QString& table, QString* error);

} // namespace LegacyLayout
} // namespace zol
