/*
 * Checks a table file on a connection of its own, apart from the archive. The first stage to fail
 * fills problem with an Italian message and ends the check: opening, finding the table in
 * sqlite_master, reading user_version, or the engine's quick check. readable is set only when all
 * four pass. settleTableJournal lets the engine play back a leftover journal by opening the file
 * and reading once.
 */
#include "archive/TableFileCheck.h"

#include "archive/Connection.h"
#include "archive/TableRepair.h"

#include <QFileInfo>

namespace zol {

TableFileInfo inspectTableFile(const QString& path, const QString& expectedTable)
{
    TableFileInfo info;
    Connection c;
    if (!c.open(path, false, true)) {
        info.problem = QStringLiteral("il file non è una tabella leggibile (%1)").arg(c.error().text);
        return info;
    }
    Statement s = c.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                                           "COLLATE NOCASE"));
    if (!s.isValid()) {
        info.problem = QStringLiteral("il file non è una tabella dell'archivio (%1)").arg(c.error().text);
        return info;
    }
    s.bind(1, expectedTable);
    // No row and no error means the file opened but holds no table of that name, even ignoring
    // case.
    if (!s.step()) {
        info.problem = s.error().isError()
                           ? QStringLiteral("il file non è una tabella dell'archivio (%1)").arg(s.error().text)
                           : QStringLiteral("il file non contiene la tabella %1").arg(expectedTable.toUpper());
        return info;
    }
    info.table = s.value(0).toString();
    const QVariant stamp = c.scalar(QStringLiteral("PRAGMA user_version"));
    if (!stamp.isValid()) {
        info.problem = QStringLiteral("versione della tabella illeggibile (%1)").arg(c.error().text);
        return info;
    }
    // The stamp packs the major version in the high 16 bits and the minor in the low 16, e.g.
    // 131077 (0x20005) gives 2 and 5.
    info.major = (stamp.toInt() >> 16) & 0xffff;
    info.minor = stamp.toInt() & 0xffff;
    const QString damage = quickCheck(c, QStringLiteral("main"));
    if (!damage.isEmpty()) {
        info.problem = QStringLiteral("la tabella è danneggiata (%1)").arg(damage);
        return info;
    }
    info.readable = true;
    return info;
}

void settleTableJournal(const QString& path)
{
    if (!QFileInfo::exists(path + QStringLiteral("-journal")))
        return;
    Connection c;
    if (c.open(path))
        c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")); // the first read plays a hot journal back
}

} // namespace zol
