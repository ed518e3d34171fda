/*
 * Lists the table files that can be repaired, repairs one of them on the embedded archive, and on
 * a server archive offers a check in place of the repair. repairableTables walks the data folder
 * through collectTables. RepairTable resolves the caller's name to a file that must lie inside the
 * data folder, then hands it to repairTableFile and copies its result into a RepairOutcome.
 * CheckServerTable opens a read-only snapshot, counts a schema table's rows, reads them all
 * through transfer::ServerRows and reports success only when the two numbers agree.
 */
#include "maintenance/RepairTable.h"

#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/TableRepair.h"
#include "archive/Tdm.h"
#include "archive/TransferRows.h"
#include "maintenance/ServerArchiveNotice.h"

#include <QDir>
#include <QFileInfo>

namespace zol {

namespace {

// Recurses depth-first and collects paths relative to root, so a file two folders down becomes
// "a\\b\\X.DAT" on Windows.
void collectTables(const QDir& root, const QDir& folder, QStringList& out)
{
    const QStringList files = folder.entryList({QStringLiteral("*.DAT")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : files)
        out << QDir::toNativeSeparators(root.relativeFilePath(folder.filePath(f)));
    // NoSymLinks keeps linked folders out, so the walk cannot leave dataFolder or loop through a
    // link that points back up.
    const QStringList subs = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& s : subs)
        if (!s.startsWith(QLatin1Char('.')))
            collectTables(root, QDir(folder.filePath(s)), out);
}

} // namespace

QStringList repairableTables(const QString& dataFolder)
{
    QStringList out;
    const QDir root(dataFolder);
    if (root.exists())
        collectTables(root, root, out);
    return out;
}

RepairOutcome RepairTable(Tdm& dm, const QString& table, const std::function<void(int)>& progress)
{
    RepairOutcome outcome;
    // The table files of a server archive are not the archive, so nothing is rebuilt; the reason
    // carries the notice and ok stays false.
    if (dm.isServerArchive()) {
        outcome.reason = serverArchiveNotice(dm, FileMaintenance::Repair);
        return outcome;
    }
    QString name = QDir::fromNativeSeparators(table.trimmed());
    QString path;
    if (name.contains(QLatin1Char('/'))) {
        // A table file kept in a sub-folder of the data folder, never one outside it.
        const QString root = QDir(dm.dataFolder()).canonicalPath();
        // canonicalFilePath resolves "..", "." and links and is empty when the file does not
        // exist, so "../altro/X.DAT" resolves outside root and is refused here.
        const QString candidate = QFileInfo(dm.dataFolder() + name).canonicalFilePath();
        // The trailing '/' keeps a sibling such as "/dati2/X.DAT" from passing as inside "/dati".
        if (candidate.isEmpty() || !candidate.startsWith(root + QLatin1Char('/'))) {
            outcome.reason = QStringLiteral("la tabella %1 non si trova nella cartella dei dati").arg(table);
            return outcome;
        }
        path = candidate;
    } else {
        // Accepts "catasto.dat" as well as "CATASTO": the extension is dropped so tableFilePath
        // receives the bare table name.
        if (name.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive))
            name.chop(4);
        path = dm.tableFilePath(name);
    }
    if (!QFileInfo(path).isFile()) {
        outcome.reason = QStringLiteral("la tabella %1 non si trova nella cartella dei dati").arg(table);
        return outcome;
    }
    TableRepairOptions options;
    options.progress = progress;
    // The table's name is the file's upper-cased base name, so "vecchio/catasto.dat" is repaired
    // as "CATASTO".
    const TableRepairResult r = repairTableFile(path, QFileInfo(path).completeBaseName().toUpper(), options);
    outcome.ok = r.ok;
    outcome.rowsRecovered = r.rowsRecovered;
    outcome.rowsReadable = r.rowsReadable;
    if (!r.ok)
        outcome.reason = r.reason.isEmpty() ? QStringLiteral("riparazione non riuscita") : r.reason;
    return outcome;
}

QString serverIntegrityNotice(const ServerParams& server)
{
    return QStringLiteral("L'archivio è sul server PostgreSQL (%1), che custodisce da sé l'integrità delle sue "
                          "tabelle: non c'è nulla da riparare.\nOgni tabella viene invece controllata, contandone e "
                          "leggendone tutte le righe.")
        .arg(server.describe());
}

RepairOutcome CheckServerTable(ServerConnection& connection, const QString& table,
                               const std::function<void(int)>& progress)
{
    RepairOutcome outcome;
    // Upper-casing before the ".DAT" test makes "catasto.dat" and "CATASTO" the same table.
    QString name = table.trimmed().toUpper();
    if (name.endsWith(QLatin1String(".DAT")))
        name.chop(4);
    const TableDef* def = nullptr;
    // Only a name found in the schema reaches the SQL, and it is def->name that is written into
    // the query, not the caller's text.
    for (const TableDef& t : Schema::tables())
        if (t.name == name)
            def = &t;
    if (!def) {
        outcome.reason = QStringLiteral("la tabella %1 non è una tabella dell'archivio").arg(table);
        return outcome;
    }
    // Each early exit rolls the transaction back and returns a copy of outcome with the reason
    // set.
    const auto failed = [&](const QString& why) {
        connection.exec(QStringLiteral("ROLLBACK"));
        outcome.reason = why;
        return outcome;
    };
    // One repeatable-read snapshot makes the count and the scan see the same rows, so a mismatch
    // means rows that could not be read, not rows written meanwhile.
    if (!connection.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return failed(connection.errorText());
    bool ok = false;
    const QVariant count = connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(def->name), {}, &ok);
    if (!ok)
        return failed(connection.errorText());
    outcome.rowsRecovered = count.toLongLong();
    if (progress)
        progress(0);
    transfer::ServerRows rows(connection, *def);
    transfer::Row row;
    int last = 0;
    while (rows.next(&row)) {
        ++outcome.rowsReadable;
        // 250 rows read of 1000 counted gives 25; qMin caps the figure at 100, and an empty table
        // reports 100 at once.
        const int percent =
            outcome.rowsRecovered > 0 ? int(qMin<qint64>(100, outcome.rowsReadable * 100 / outcome.rowsRecovered)) : 100;
        // The percentage is sent only when it changes, so a large table costs at most 101 calls.
        if (progress && percent != last)
            progress(last = percent);
    }
    if (rows.failed())
        return failed(QStringLiteral("lettura interrotta dopo %1 righe: %2")
                          .arg(outcome.rowsReadable)
                          .arg(connection.errorText()));
    connection.exec(QStringLiteral("COMMIT"));
    if (outcome.rowsReadable != outcome.rowsRecovered) {
        outcome.reason = QStringLiteral("la tabella dichiara %1 righe, ne sono state lette %2")
                             .arg(outcome.rowsRecovered)
                             .arg(outcome.rowsReadable);
        return outcome;
    }
    if (progress)
        progress(100);
    outcome.ok = true;
    return outcome;
}

} // namespace zol
