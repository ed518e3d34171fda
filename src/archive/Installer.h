#pragma once

#include "archive/Schema.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zol {

// Lays out a new installation in a program folder: dati/ with the ten tables at the current
// layout (COMUNI filled from the municipality list, the others empty), the report templates
// and the documents. The build uses it for dist/zol/, zolctl init and the tests for theirs.
namespace Installer {

// Told what is being done, one short Italian line per step (a table, a file); for progress.
using StepFunction = std::function<void(const QString& step)>;

// The new installation is built whole in a temporary folder beside the target (the target's
// name followed by ".tmp-init") and moved into place at the end: the program's files first,
// the archive (dati/) last and in one rename. A run that is killed or fails therefore never
// leaves half an archive in the program folder: there is either no dati/ or a complete one, and
// running it again completes the folder. A temporary folder left by such a run is recognised and
// made again; an older unfinished dati/ whose tables hold no rows (one table missing, or COMUNI
// empty) is replaced. A folder whose dati/ holds an archive is refused, and so is a temporary
// folder that this function did not make. On failure error tells why.
// tables: the layout of the tables to create, for an archive of an earlier layout; empty for the
// current one (Schema::tables()).
bool createProgramFolder(const QString& folder, QString* error, const StepFunction& step = {},
                         const QList<TableDef>& tables = {});

// The temporary folder in which createProgramFolder builds the installation for folder.
QString temporaryFolderFor(const QString& folder);

// Creates one empty table file at the current layout; false when the file exists already.
bool createTableFile(const QString& path, const QString& table, QString* error);

// The municipalities that come with the program, as CODICE;NOME;PROV;CAP lines.
QStringList municipalityLines();

} // namespace Installer
} // namespace zol
