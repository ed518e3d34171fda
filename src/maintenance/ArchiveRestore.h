#pragma once

#include "maintenance/MaintenanceObserver.h"

#include <QString>

namespace zol {

class ServerParams;

// The largest table file a backup may declare. The office's tables are a few megabytes; a
// larger claim is a damaged or hostile archive, not a table.
constexpr qint64 kMaxRestoredTableBytes = qint64(2) * 1024 * 1024 * 1024;

// The restore as the user sees it, once the user has confirmed it: checks the backup, puts its
// tables in the place of the archive's own and tells the result. Everything shown goes through
// ui(); lines and progress go to observer. fileCount receives the number of tables restored.
//
// The backup is refused as a whole, with a message and the data folder unchanged, when it is not
// a readable zip, when an entry is not one of the archive's table files by its bare name (a
// folder, a drive, "..", another file), when a table appears twice, when the sizes it declares
// are absurd or exceed the free space, when an entry's data do not match what it declares, and
// when a file is not a sound table of this archive in a version that this program reads. The
// tables are unpacked and checked in a staging folder beside the data folder and only then put
// in place all together (TableSwap). Table files that the backup does not hold stay as they are.
//
// With server, the archive is the server's: the backup is unpacked and checked the same way in a
// temporary folder, must hold all ten tables, is upgraded there when its layout is older (opened
// as the program opens an archive, the migration's questions left unanswered, its lines logged),
// and is loaded into the server in one transaction that replaces every table's rows
// (ServerTransfer), key counters set above the keys it holds. Any failure leaves the server's
// rows as they were; dataFolder is not used.
bool restoreArchive(const QString& dataFolder, const QString& zipName, const MaintenanceObserver& observer,
                    int* fileCount = nullptr, const ServerParams* server = nullptr);

} // namespace zol
