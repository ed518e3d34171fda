#pragma once

#include "maintenance/MaintenanceObserver.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace zol {

class ServerParams;

// The table files of the archive present in dataFolder: the ten tables' files, found by name
// without regard to case (as the data module finds them), full paths, in the tables' order.
// Nothing else of the folder is an archive file: no journal, no copy kept by a repair.
QStringList archiveTableFiles(const QString& dataFolder);

// The name the backup window proposes: folder (with its trailing separator) followed by prefix,
// "_", today as ddmmyy, "." and the extension; or prefix, "." and the extension without the date.
QString proposedBackupName(const QString& folder, const QString& prefix, const QString& extension, bool withDate,
                           const QDate& today);

// The floppy drive where the backup may be written ("A:\"), or empty when this computer has none.
QString floppyDrive();

// The backup as the user sees it: checks the target name, asks before creating a missing folder
// and before replacing an existing file, writes the zip of the archive's table files, tells the
// result. Everything shown goes through ui(); lines and progress go to observer. A file already
// there is replaced only by a complete, checked backup: on any failure it stays as it was.
// fileCount receives the number of tables saved.
// With server, the archive is the server's: its tables are first written, from one snapshot, into
// table files in a temporary folder (as "zolctl server esporta" writes them), and those go into the
// zip exactly as the embedded archive's do, so that either kind of backup restores into either
// kind of archive. dataFolder is then not read.
bool backUpArchive(const QString& dataFolder, const QString& targetName, const MaintenanceObserver& observer,
                   int* fileCount = nullptr, const ServerParams* server = nullptr);

// Writes files (full paths, stored under their bare names, highest compression) into the zip
// target: first under a temporary name beside it, then read back entry by entry and compared
// in size and CRC with the files, and only then renamed over target. On failure nothing of the
// target folder has changed and error tells why. A temporary file left by an interrupted earlier
// backup into the same folder is removed first.
bool writeBackupZip(const QStringList& files, const QString& target, const MaintenanceObserver& observer,
                    QString* error);

// The suffix of the temporary file a backup is written to before it takes its name.
QString partialBackupSuffix();

} // namespace zol
