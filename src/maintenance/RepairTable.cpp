#include "maintenance/RepairTable.h"

#include "archive/TableRepair.h"
#include "archive/Tdm.h"
#include "maintenance/ServerArchiveNotice.h"

#include <QDir>
#include <QFileInfo>

namespace zol {

namespace {

void collectTables(const QDir& root, const QDir& folder, QStringList& out)
{
    const QStringList files = folder.entryList({QStringLiteral("*.DAT")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : files)
        out << QDir::toNativeSeparators(root.relativeFilePath(folder.filePath(f)));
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
    if (dm.isServerArchive()) {
        outcome.reason = serverArchiveNotice(dm, FileMaintenance::Repair);
        return outcome;
    }
    QString name = QDir::fromNativeSeparators(table.trimmed());
    QString path;
    if (name.contains(QLatin1Char('/'))) {
        // A table file kept in a sub-folder of the data folder, never one outside it.
        const QString root = QDir(dm.dataFolder()).canonicalPath();
        const QString candidate = QFileInfo(dm.dataFolder() + name).canonicalFilePath();
        if (candidate.isEmpty() || !candidate.startsWith(root + QLatin1Char('/'))) {
            outcome.reason = QStringLiteral("la tabella %1 non si trova nella cartella dei dati").arg(table);
            return outcome;
        }
        path = candidate;
    } else {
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
    const TableRepairResult r = repairTableFile(path, QFileInfo(path).completeBaseName().toUpper(), options);
    outcome.ok = r.ok;
    outcome.rowsRecovered = r.rowsRecovered;
    outcome.rowsReadable = r.rowsReadable;
    if (!r.ok)
        outcome.reason = r.reason.isEmpty() ? QStringLiteral("riparazione non riuscita") : r.reason;
    return outcome;
}

} // namespace zol
