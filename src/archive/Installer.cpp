#include "archive/Installer.h"

#include "archive/CloseRecord.h"

#include "archive/Connection.h"
#include "archive/Platform.h"
#include "archive/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

static void initInstallerResources()
{
    Q_INIT_RESOURCE(installation);
}

namespace zol::Installer {

QStringList municipalityLines()
{
    initInstallerResources();
    QFile f(QStringLiteral(":/installation/comuni.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // header
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

namespace {

const QString kTemporarySuffix = QStringLiteral(".tmp-init");
// Written first into the temporary folder: what marks it as ours, so that a later run may
// remove it. It is removed again once the installation is in place.
const QString kMarker = QStringLiteral(".zol-init-in-corso");
const QString kData = QStringLiteral("dati");
// The connection's own file (and its journal) that a start of the program leaves in dati/.
const QString kConnectionFile = QStringLiteral("ZOL2007.DB");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool isTableFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive);
}

bool isEmptyFolder(const QString& path)
{
    return QFileInfo(path).isDir() &&
           QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// A temporary folder that an interrupted run left: it holds our marker, or nothing at all (a
// run killed between making it and writing the marker).
bool isOurLeftover(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() &&
           (isEmptyFolder(path) || QFileInfo::exists(path + QLatin1Char('/') + kMarker));
}

enum class Archive {
    None,       // no table file
    Unfinished, // tables missing or COMUNI empty, and not one row elsewhere: a new one that never finished
    Present     // an archive, or files that may hold one: never touched
};

// What the data folder of a program folder holds; detail names the file that decided.
Archive inspectArchive(const QString& data, QString* detail)
{
    const QStringList files =
        QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QStringList folders = QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!folders.isEmpty()) {
        *detail = folders.first();
        return Archive::Present;
    }
    QStringList tables;
    for (const QString& f : files) {
        if (isTableFileName(f))
            tables << f;
        else if (!f.startsWith(kConnectionFile, Qt::CaseInsensitive)
                 && f.compare(CloseRecord::fileName(), Qt::CaseInsensitive) != 0) {
            *detail = f; // someone else's file: the folder is not ours to replace
            return Archive::Present;
        }
    }
    if (tables.isEmpty())
        return files.isEmpty() ? Archive::None : Archive::Unfinished;
    bool complete = tables.size() == Schema::tables().size();
    for (const QString& f : tables) {
        *detail = f;
        const TableDef* def = Schema::table(f.left(f.size() - 4).toUpper());
        if (!def)
            return Archive::Present;
        Connection c;
        if (!c.open(data + QLatin1Char('/') + f, false, true))
            return Archive::Present;
        const QVariant rows = c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(def->name));
        if (!rows.isValid() || c.error().isError())
            return Archive::Present;
        if (def->name == QLatin1String("COMUNI"))
            complete = complete && rows.toLongLong() > 0;
        else if (rows.toLongLong() > 0)
            return Archive::Present;
    }
    *detail = tables.first();
    return complete ? Archive::Present : Archive::Unfinished;
}

class Builder
{
public:
    Builder(const StepFunction& step, QString* error) : m_step(step), m_error(error) {}

    void step(const QString& what)
    {
        if (m_step)
            m_step(what);
    }

    bool fail(const QString& text) { return setError(m_error, text); }

    // staged: the file lies in the temporary folder, which a failed or killed run throws away,
    // so it needs no journal nor a sync per transaction; syncTree() puts it on the disk once.
    bool createTable(const QString& path, const TableDef& def, bool staged)
    {
        step(QStringLiteral("Tabella %1").arg(def.name));
        if (QFileInfo::exists(path))
            return fail(QStringLiteral("Il file %1 esiste già.").arg(native(path)));
        Connection c;
        bool ok = c.open(path, true);
        if (ok && staged) {
            c.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        }
        ok = ok && c.exec(QStringLiteral("BEGIN"));
        for (const QString& sql : def.createStatements())
            ok = ok && c.exec(sql);
        ok = ok && c.exec(QStringLiteral("PRAGMA user_version=%1").arg(def.userVersion()));
        ok = ok && c.exec(QStringLiteral("COMMIT"));
        if (ok && def.name == QLatin1String("COMUNI")) {
            Statement ins =
                c.prepare(QStringLiteral("INSERT INTO COMUNI (CODICE, NOME, PROV, CAP) VALUES (?, ?, ?, ?)"));
            ok = ins.isValid() && c.exec(QStringLiteral("BEGIN"));
            const QStringList lines = municipalityLines();
            ok = ok && !lines.isEmpty();
            int done = 0;
            for (const QString& line : lines) {
                const QStringList f = line.split(QLatin1Char(';'));
                if (f.size() < 4)
                    continue;
                ins.reset();
                ins.bindAll(QVariantList{f[0], f[1], f[2], f[3]});
                if (!(ok = ins.exec()))
                    break;
                if (++done % 2000 == 0)
                    step(QStringLiteral("Tabella COMUNI: %1 comuni di %2").arg(done).arg(lines.size()));
            }
            ok = ok && c.exec(QStringLiteral("COMMIT"));
        }
        const QString why = c.error().text;
        c.close();
        if (!ok) {
            QFile::remove(path);
            return fail(QStringLiteral("Impossibile creare %1: %2").arg(native(path), why));
        }
        return true;
    }

    bool copyResourceTree(const QString& from, const QString& to)
    {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString target = to + src.mid(from.size());
            step(QStringLiteral("File %1").arg(native(src.mid(from.size() + 1))));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            if (!QFile::copy(src, target))
                return fail(QStringLiteral("Impossibile scrivere %1.").arg(native(target)));
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        return true;
    }

    // Every file and folder under root on the disk before anything is renamed into place.
    void syncTree(const QString& root)
    {
        step(QStringLiteral("Scrittura su disco"));
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            platform::syncToDisk(it.next());
        platform::syncToDisk(root);
        platform::syncToDisk(QFileInfo(root).absolutePath());
    }

    // Moves what from holds into the existing folder to, replacing files of the same name and
    // going into folders that exist on both sides; skip names what stays behind.
    bool moveInto(const QString& from, const QString& to, const QStringList& skip)
    {
        const QFileInfoList entries =
            QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& e : entries) {
            if (skip.contains(e.fileName()))
                continue;
            const QString target = to + QLatin1Char('/') + e.fileName();
            step(QStringLiteral("Spostamento di %1").arg(native(target)));
            QString why;
            if (e.isDir() && !e.isSymLink() && QFileInfo(target).isDir()) {
                if (!moveInto(e.filePath(), target, {}))
                    return false;
                continue;
            }
            const bool moved = e.isDir() ? platform::renameFolder(e.filePath(), target, &why)
                                         : platform::replaceFile(e.filePath(), target, &why);
            if (!moved)
                return fail(QStringLiteral("Impossibile spostare %1 in %2: %3.")
                                .arg(native(e.filePath()), native(target), why));
        }
        return true;
    }

private:
    const StepFunction& m_step;
    QString* m_error;
};

} // namespace

QString temporaryFolderFor(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath()) + kTemporarySuffix;
}

bool createTableFile(const QString& path, const QString& table, QString* error)
{
    const TableDef* def = Schema::table(table);
    if (!def)
        return setError(error, QStringLiteral("La tabella %1 non fa parte dell'archivio.").arg(table));
    const StepFunction none;
    return Builder(none, error).createTable(path, *def, false);
}

bool createProgramFolder(const QString& folder, QString* error, const StepFunction& step,
                         const QList<TableDef>& tables)
{
    initInstallerResources();
    if (folder.trimmed().isEmpty())
        return setError(error, QStringLiteral("Manca il nome della cartella del programma."));
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    if (QDir(target).isRoot())
        return setError(error, QStringLiteral("La cartella del programma non può essere %1.").arg(native(target)));
    const QString pending = temporaryFolderFor(target);
    const QString data = target + QLatin1Char('/') + kData;
    Builder b(step, error);

    // What an interrupted run left: its temporary folder, and the marker of one killed right
    // after its last rename.
    if (QFileInfo::exists(pending) || QFileInfo(pending).isSymLink()) {
        if (!isOurLeftover(pending))
            return b.fail(QStringLiteral("La cartella %1 esiste già e non è stata lasciata da un'installazione "
                                         "interrotta: spostarla o eliminarla.")
                              .arg(native(pending)));
        b.step(QStringLiteral("Eliminazione di %1, lasciata da un'installazione interrotta").arg(native(pending)));
        if (!QDir(pending).removeRecursively())
            return b.fail(QStringLiteral("Impossibile eliminare la cartella %1, lasciata da un'installazione "
                                         "interrotta.")
                              .arg(native(pending)));
    }
    QFile::remove(target + QLatin1Char('/') + kMarker);

    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return b.fail(QStringLiteral("%1 esiste già e non è una cartella.").arg(native(target)));
    if (QFileInfo::exists(data) && !QFileInfo(data).isDir())
        return b.fail(QStringLiteral("%1 esiste già e non è una cartella.").arg(native(data)));
    QString found;
    const Archive archive = inspectArchive(data, &found);
    if (archive == Archive::Present)
        return b.fail(QStringLiteral("La cartella %1 contiene già un archivio (%2): non viene sovrascritta.")
                          .arg(native(data), found));

    // Built whole beside the target; on any failure the temporary folder goes.
    const auto abandon = [&]() {
        QDir(pending).removeRecursively();
        return false;
    };
    if (!QDir().mkpath(pending))
        return b.fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(pending)));
    {
        QFile marker(pending + QLatin1Char('/') + kMarker);
        if (!marker.open(QIODevice::WriteOnly) ||
            marker.write(
                "Installazione di ZOL in corso (zolctl init): se la cartella resta, il prossimo init la rifà.\n") < 0) {
            b.fail(QStringLiteral("Impossibile scrivere nella cartella %1.").arg(native(pending)));
            return abandon();
        }
    }
    const QString newData = pending + QLatin1Char('/') + kData;
    if (!QDir().mkpath(newData)) {
        b.fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(newData)));
        return abandon();
    }
    for (const TableDef& t : tables.isEmpty() ? Schema::tables() : tables)
        if (!b.createTable(newData + QLatin1Char('/') + t.fileName(), t, true))
            return abandon();
    // Report templates and documents shipped with the program, when the build embeds them.
    if (!b.copyResourceTree(QStringLiteral(":/installation/folder"), pending))
        return abandon();
    b.syncTree(pending);

    // Into place. A new (or empty) program folder is the temporary one renamed.
    QString why;
    if (!targetInfo.exists() || isEmptyFolder(target)) {
        b.step(QStringLiteral("Cartella %1").arg(native(target)));
        if (targetInfo.exists())
            QDir().rmdir(target);
        if (!platform::renameFolder(pending, target, &why)) {
            b.fail(QStringLiteral("Impossibile rinominare %1 in %2: %3.").arg(native(pending), native(target), why));
            return abandon();
        }
        b.step(QStringLiteral("Pulizia di %1").arg(native(target)));
        QFile::remove(target + QLatin1Char('/') + kMarker);
        platform::syncToDisk(target);
        return true;
    }
    // A folder that already holds other files (the program file, the settings): the program's
    // own files are moved in first, then the archive in one rename, which is what makes the
    // folder an installation.
    if (!b.moveInto(pending, target, {kMarker, kData}))
        return abandon();
    if (archive == Archive::Unfinished) {
        b.step(QStringLiteral("Archivio incompleto %1").arg(native(data)));
        if (!platform::renameFolder(data, pending + QStringLiteral("/dati-incompleto"), &why)) {
            b.fail(QStringLiteral("Impossibile togliere l'archivio incompleto %1: %2.").arg(native(data), why));
            return abandon();
        }
    } else if (QFileInfo::exists(data)) {
        QDir().rmdir(data); // empty: inspectArchive found nothing in it
    }
    b.step(QStringLiteral("Cartella %1").arg(native(data)));
    if (!platform::renameFolder(newData, data, &why)) {
        b.fail(QStringLiteral("Impossibile rinominare %1 in %2: %3.").arg(native(newData), native(data), why));
        return abandon();
    }
    b.step(QStringLiteral("Eliminazione di %1").arg(native(pending)));
    QDir(pending).removeRecursively();
    return true;
}

} // namespace zol::Installer
