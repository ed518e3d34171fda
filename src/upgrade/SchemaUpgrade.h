#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace zol {

class Tdm;

// The upgrade of an archive of an earlier layout, run at start before any table is opened.
//
// Seven steps, always all seven and in this order, each guarded by the version stamp of its
// table (major.minor, the file's user_version):
//   1 IMPRESE exactly 1.0: adds ID_COMUNE, stamp 1.1
//   2 RICHIEDENTI exactly 1.0: adds ID_COMUNE and ID_COMUNE_AZ, stamp 1.1
//   3..7 RICHIEDENTI, PROFESSIONISTI, IMPRESE, MDPROF, MDIMPR at major 1: primary key on the
//        id column, stamp 2.0
// Each step is one transaction on its table's file, the stamp set in the same transaction: a
// failure or a kill leaves the file exactly as before the step, and the step runs again at the
// next start. SQLite cannot add a primary key to a table, so steps 3 to 7 rebuild the table into
// a new one with the same columns, rows and ids, and the key and indexes of the current layout.
// A step that fails tells why on the program's log (standard error) and is otherwise ignored.
struct UpgradeStep
{
    int number;
    QString table;
    int major;     // the stamp the step runs on
    int minor;     // -1: any minor
    int toMajor;   // the stamp it leaves
    int toMinor;
    QStringList addColumns; // steps 1 and 2
    bool primaryKey;        // steps 3 to 7
};
const QList<UpgradeStep>& upgradeSteps();

// Runs the seven steps on the archive of dm (its tables closed).
void UpgradeSchema(Tdm& dm);

// Runs one step on a table file; false (with the reason) when it failed and the file is as it
// was. Sets *ran when the step's condition held.
bool runUpgradeStep(const QString& path, const UpgradeStep& step, bool* ran, QString* why);

// The text refusing an archive that holds a table of a layout newer than this program knows
// (a major version above the current one); empty when every table can be used.
QString newerArchiveMessage(Tdm& dm);

// When DENUNCE is at exactly 1.0, stamps it 1.1: the requests no longer hold their data in the
// legacy columns. A failure is ignored (logged): the migration then runs again at the next start
// and skips what it has carried already.
void MarkMigrationDone(Tdm& dm);

// Writes a line on the program's log (standard error).
void upgradeLog(const QString& text);

// Points inside the work of the upgrade and the migration where tests stop a process to kill it
// ("rebuild:copied", "migration:request:10", ...). Empty in the program.
extern std::function<void(const QString& point)> upgradeCheckpoint;
inline void checkpoint(const QString& point)
{
    if (upgradeCheckpoint)
        upgradeCheckpoint(point);
}

} // namespace zol
