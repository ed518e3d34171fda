#pragma once

#include <QString>

#include <functional>

namespace zol {

class Connection;

// What the repair of one table file did.
struct TableRepairResult
{
    bool ok = false;      // the table file is sound and holds every row that could be read
    bool rebuilt = false; // the file was rebuilt; the damaged one is kept as keptPath
    QString table;
    qint64 rowsReadable = 0;   // distinct rows the engine could still read from the damaged file
    qint64 rowsRecovered = 0;  // rows in the rebuilt file
    qint64 rowsRenumbered = 0; // rows kept under a new id, theirs being damaged or taken twice
    QString keptPath;
    QString reason; // why the table could not be repaired, in Italian
    // "Tabella NAME: recuperate N righe su M"
    QString summary() const;
};

struct TableRepairOptions
{
    // The version stamp recorded for the file, used when its header is lost; -1 when unknown.
    int knownUserVersion = -1;
    // Called often during the work with a percentage (0-100), also when it has not moved, so
    // that the windows can repaint.
    std::function<void(int percent)> progress;
};

// Rebuilds a damaged table file from every row that the engine can still read (see
// TableSalvage): the rows go into a new file beside it ("NAME.DAT.nuovo") with the table's
// indexes, its id counter and its version stamp. The new file takes the old one's place only
// when it holds every row that was read and passes the integrity check, and only after the
// damaged file has been copied beside it ("NAME.DAT.danneggiata", or ".danneggiata.2" and so
// on when an earlier one is there) and the copy has been read back. Whatever happens, no work
// file is left behind. The file must not be attached to any connection.
TableRepairResult repairTableFile(const QString& path, const QString& table, const TableRepairOptions& options = {});

// PRAGMA quick_check and integrity_check on an attached schema: empty when sound, else the
// first problem reported.
QString quickCheck(Connection& db, const QString& schema);
QString integrityCheck(Connection& db, const QString& schema);

// Removes the work files that only a repair cut short (by a kill or a power cut) leaves beside
// a table file. The table file itself is never touched.
void removeRepairLeftovers(const QString& path);

} // namespace zol
