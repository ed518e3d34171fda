#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zol {

class ServerConnection;
class ServerParams;
class Tdm;

// What the repair of one table came to.
struct RepairOutcome
{
    bool ok = false;
    qint64 rowsRecovered = 0; // rows in the rebuilt table
    qint64 rowsReadable = 0;  // rows that could be read from the damaged one
    QString reason;           // why it failed, for the user (Italian); empty on success
};

// The one door through which the maintenance functions repair a table: the same repair that
// opening the archive runs on a damaged table. table is a table's name ("CATASTO"), its file
// name ("CATASTO.DAT", without regard to case) or a file under the data folder given by its
// path relative to it ("vecchio/CATASTO.DAT"). The archive must be closed. progress receives
// the percentage done.
// The table files that can be repaired: every *.DAT file of dataFolder and, recursively, of
// its sub-folders whose names do not begin with "." (hidden and read-only files included), as
// paths relative to dataFolder with native separators ("RICHIESTE.DAT", "vecchio\\CATASTO.DAT").
QStringList repairableTables(const QString& dataFolder);

RepairOutcome RepairTable(Tdm& dm, const QString& table, const std::function<void(int percent)>& progress);

// "Ripara archivi" on a server archive: the server keeps its tables sound by itself (its own
// journal, checks and recovery), so no table is rebuilt. What the user is told first, in Italian.
QString serverIntegrityNotice(const ServerParams& server);

// The check that takes the repair's place on the server: in one read-only snapshot, counts the
// rows of table (a table's name) and reads every one of them, by key, a batch at a time.
// rowsReadable receives the rows read, rowsRecovered the count; ok when both agree and every row
// was read. progress receives the percentage done.
RepairOutcome CheckServerTable(ServerConnection& connection, const QString& table,
                               const std::function<void(int percent)>& progress);

} // namespace zol
