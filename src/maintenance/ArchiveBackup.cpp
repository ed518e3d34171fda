/*
 * Writes the archive's table files into a zip backup and checks the zip before it takes the
 * target's name. backUpArchive asks the user to confirm the target and settles any interrupted
 * restore, or exports the server's tables to a temporary folder, then collects the table files for
 * writeBackupZip. writeBackupZip settles each journal and reads each file for its size and CRC.
 * libzip then writes a partial file beside the target while WriteProgress maps its progress onto
 * the first 90% of the bar. Next, verifyZip reopens that file and fills the rest of the bar as it
 * compares every entry. Only after that does replaceFile move the partial file over the target.
 */
#include "maintenance/ArchiveBackup.h"

#include "archive/Platform.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerTransfer.h"
#include "archive/TableFileCheck.h"
#include "interaction/Interaction.h"
#include "archive/TableSwap.h"
#include "maintenance/ZipSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace zol {

namespace {

// The share of the bar for writing the zip; the rest is for reading it back.
constexpr int kWritingPercent = 90;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The folder of a file name, with its trailing separator, as the messages show it.
QString folderOf(const QString& name)
{
    // absolutePath resolves a relative name against the current folder and drops the file name.
    // The separator is added so that folder plus a bare name forms a path; "C:/backup/zol.zip"
    // gives "C:/backup/", and a root such as "C:/" already ends with one, so it is not doubled.
    QString folder = QFileInfo(name).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// One file to be zipped: its path on disk, the bare name it is stored under, and the size and
// CRC-32 measured by readSource, which verifyZip later compares against the zip.
struct SourceFile
{
    QString path;
    QString entryName;
    qint64 size = 0;
    quint32 crc = 0;
};

// Reads the whole file in 64 KiB chunks, accumulating its size and running CRC-32; an empty file
// gives size 0 and CRC 0. It returns false with error set when the file cannot be opened or a read
// fails.
bool readSource(SourceFile& f, QString* error)
{
    QFile in(f.path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("impossibile leggere %1 (%2)").arg(native(f.path), in.errorString());
        return false;
    }
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // Reset so that a reused SourceFile does not carry totals from an earlier read.
    f.size = 0;
    f.crc = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            *error = QStringLiteral("impossibile leggere %1 (%2)").arg(native(f.path), in.errorString());
            return false;
        }
        if (n == 0)
            break;
        f.crc = zipsupport::crc32(f.crc, chunk.constData(), n);
        f.size += n;
    }
    return true;
}

// Follows libzip's progress while it writes: each entry has an equal share of libzip's range,
// within which it moves with the bytes of that entry. The bar moves with the bytes of all the
// files, and each file's start is written to the log.
struct WriteProgress
{
    // Both pointers refer to objects that writeBackupZip keeps alive for the whole of zip_close,
    // during which update is called.
    const MaintenanceObserver* observer = nullptr;
    const QList<SourceFile>* files = nullptr;
    qint64 total = 0;
    // Both start at -1 so that the first entry is always logged and the first percent always
    // reported.
    int lastEntry = -1;
    int lastPercent = -1;

    // fraction is libzip's overall progress from 0 to 1. With files of 100, 300 and 600 bytes
    // (total 1000), fraction 0.5 gives scaled 1.5 and entry 1. before is 100, done is 100 +
    // 0.5*300 = 250, and percent is 250*90/1000 = 22.
    void update(double fraction)
    {
        const int n = int(files->size());
        if (n == 0)
            return;
        const double scaled = qBound(0.0, fraction, 1.0) * n;
        // qMin keeps fraction 1.0 (scaled == n) on the last entry instead of one past the end of
        // the list.
        const int entry = qMin(n - 1, int(std::floor(scaled)));
        // Logs every entry reached since the previous call, so an entry libzip passes between two
        // callbacks is still announced, and each entry only once.
        while (lastEntry < entry) {
            ++lastEntry;
            observer->logLine(QStringLiteral("Inserimento file...") + files->at(lastEntry).entryName);
        }
        qint64 before = 0;
        for (int i = 0; i < entry; ++i)
            before += files->at(i).size;
        const double done = before + (scaled - entry) * files->at(entry).size;
        // When every file is empty, total is 0 and the bar follows libzip's fraction directly,
        // scaled to the writing share.
        const int percent = total > 0 ? int(done * kWritingPercent / total) : int(fraction * kWritingPercent);
        // setProgress is called only when the whole-percent value changes, not on every callback.
        if (percent != lastPercent) {
            lastPercent = percent;
            observer->setProgress(percent);
        }
    }
};

// Plain-function bridge for libzip's callback: state is the WriteProgress registered in
// writeBackupZip.
void onZipProgress(zip_t*, double fraction, void* state)
{
    static_cast<WriteProgress*>(state)->update(fraction);
}

// Reads the written zip back: every entry there, in its place, with the size and CRC of its
// file, and its data readable to the end (libzip checks the data against the CRC).
bool verifyZip(const QString& path, const QList<SourceFile>& files, const MaintenanceObserver& observer, QString* error)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency as it opens it, so a damaged
    // directory already fails here.
    zip_t* za = zip_open(zipsupport::nativePath(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        *error = QStringLiteral("il file scritto non si riapre (%1)").arg(zipsupport::errorText(code));
        return false;
    }
    // On a count mismatch, ok is false, the entry loop never runs, and the archive is only
    // discarded.
    bool ok = zip_get_num_entries(za, 0) == files.size();
    if (!ok)
        *error = QStringLiteral("il file scritto non contiene tutte le tabelle");
    qint64 total = 0, done = 0;
    for (const SourceFile& f : files)
        total += f.size;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (int i = 0; ok && i < files.size(); ++i) {
        const SourceFile& f = files.at(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // Entries are matched by index, so the zip must hold them in the order they were added.
        // Name, uncompressed size and stored CRC must each equal what readSource measured.
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || QString::fromUtf8(st.name) != f.entryName ||
            zip_uint64_t(f.size) != st.size || f.crc != st.crc) {
            *error = QStringLiteral("la tabella %1 nel file scritto non corrisponde all'originale").arg(f.entryName);
            ok = false;
            break;
        }
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            *error = QStringLiteral("la tabella %1 nel file scritto non si legge (%2)")
                         .arg(f.entryName, zipsupport::errorText(za));
            ok = false;
            break;
        }
        qint64 read = 0;
        quint32 crc = 0;
        // Decompressing every entry to the end lets libzip check its stored CRC, and the CRC
        // recomputed here is checked against the source's.
        for (;;) {
            const zip_int64_t n = zip_fread(zf, chunk.data(), zip_uint64_t(chunk.size()));
            if (n < 0) {
                *error = QStringLiteral("la tabella %1 nel file scritto non si legge (%2)")
                             .arg(f.entryName, QString::fromLocal8Bit(zip_file_strerror(zf)));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            crc = zipsupport::crc32(crc, chunk.constData(), n);
            read += n;
            done += n;
            // Reading moves the bar from 90 towards 100 with the bytes read; with total 1000 and
            // done 250 it shows 90 + 250*10/1000 = 92.
            if (total > 0)
                observer.setProgress(kWritingPercent + int(done * (100 - kWritingPercent) / total));
        }
        zip_fclose(zf);
        // After a read error, ok is already false and error is set; otherwise the byte count and
        // recomputed CRC must both equal the source's.
        if (ok && (read != f.size || crc != f.crc)) {
            *error = QStringLiteral("la tabella %1 nel file scritto non corrisponde all'originale").arg(f.entryName);
            ok = false;
        }
    }
    // zip_discard closes the read-only archive without writing anything back to it.
    zip_discard(za);
    return ok;
}

// Temporary files of backups that were interrupted before they could be finished.
void removePartialBackups(const QString& folder)
{
    // The pattern matches any name that contains the suffix, hidden files included, and each match
    // is deleted without checking the result.
    const QDir dir(folder);
    const QStringList strays =
        dir.entryList({QLatin1Char('*') + partialBackupSuffix() + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& f : strays)
        QFile::remove(dir.filePath(f));
}

// The server archive's tables as table files, in a program folder "zol" inside work.
bool exportServerTables(const ServerParams& server, const QTemporaryDir& work, const MaintenanceObserver& observer,
                        QString* error)
{
    if (!work.isValid()) {
        *error = QStringLiteral("impossibile creare una cartella di lavoro (%1)").arg(work.errorString());
        return false;
    }
    ServerConnection connection;
    if (!connection.open(server)) {
        QString why = connection.errorText();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1); // the message ends the sentence
        *error = QStringLiteral("collegamento con %1 non riuscito: %2").arg(server.describe(), why);
        return false;
    }
    observer.logLine(QStringLiteral("Lettura dell'archivio sul server %1").arg(server.describe()));
    ServerTransfer transfer(connection);
    transfer.setStepFunction([&observer](const QString& line) { observer.logLine(line); });
    // The tables are exported under work/zol; backUpArchive then collects them from
    // work/zol/dati/.
    if (!transfer.exportArchive(work.path() + QStringLiteral("/zol"))) {
        *error = transfer.errorString();
        // The transfer's texts are whole sentences; the message adds its own full stop.
        while (error->endsWith(QLatin1Char('.')))
            error->chop(1);
        return false;
    }
    return true;
}

} // namespace

// The partial file is the target's name plus this suffix. Any file in the target folder whose name
// contains it is treated as an abandoned backup and removed by the next backup into that folder.
QString partialBackupSuffix()
{
    return QStringLiteral(".zol-parziale");
}

// For each schema table, in schema order, takes the first file in the folder whose name matches
// case-insensitively. A table without a file is left out, so the list can be shorter than the
// schema, or empty.
QStringList archiveTableFiles(const QString& dataFolder)
{
    const QDir dir(dataFolder);
    const QStringList present = dir.entryList(QDir::Files);
    QStringList out;
    for (const TableDef& t : Schema::tables()) {
        for (const QString& f : present) {
            if (f.compare(t.fileName(), Qt::CaseInsensitive) == 0) {
                out << dir.filePath(f);
                break;
            }
        }
    }
    return out;
}

QString proposedBackupName(const QString& folder, const QString& prefix, const QString& extension, bool withDate,
                           const QDate& today)
{
    // folder is joined without a separator, so it must already end in one; "C:/salva/", "zol",
    // "zip" without the date give "C:/salva/zol.zip", and with the date "_" and six digits come
    // before the dot.
    const QString file =
        withDate ? prefix + QLatin1Char('_') + today.toString(QStringLiteral("ddMMyy")) + QLatin1Char('.') + extension
                 : prefix + QLatin1Char('.') + extension;
    return folder + file;
}

QString floppyDrive()
{
#ifdef Q_OS_WIN
    // Only on Windows is the drive list searched for an A: root; elsewhere, or when no such drive
    // is listed, the result is empty.
    for (const QFileInfo& drive : QDir::drives())
        if (drive.absolutePath().startsWith(QLatin1String("A:"), Qt::CaseInsensitive))
            return QStringLiteral("A:\\");
#endif
    return {};
}

bool writeBackupZip(const QStringList& files, const QString& target, const MaintenanceObserver& observer,
                    QString* error)
{
    // The partial file is written beside target, so leftovers of an earlier interrupted backup are
    // looked for in that same folder.
    const QString folder = folderOf(target);
    removePartialBackups(folder);

    QList<SourceFile> sources;
    qint64 total = 0;
    for (const QString& path : files) {
        // A journal left by an interrupted write is played back first: the copy must show the
        // table as its last complete transaction left it.
        settleTableJournal(path);
        SourceFile f;
        f.path = path;
        f.entryName = QFileInfo(path).fileName();
        // Every file is read before the zip is opened, so a missing or unreadable table stops the
        // backup before anything is created.
        if (!readSource(f, error))
            return false;
        total += f.size;
        sources << f;
    }

    const QString partial = target + partialBackupSuffix();
    // A stale partial file is removed and ZIP_TRUNCATE starts empty, so nothing of an earlier
    // attempt can end up in this zip.
    QFile::remove(partial);
    int code = 0;
    zip_t* za = zip_open(zipsupport::nativePath(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        *error = QStringLiteral("impossibile creare il file %1 (%2)").arg(native(partial), zipsupport::errorText(code));
        return false;
    }
    for (const SourceFile& f : sources) {
        // zip_source_file only records the file; its data is read and compressed when zip_close
        // writes the archive, which is when the progress callbacks arrive.
        zip_source_t* src = zip_source_file(za, zipsupport::nativePath(f.path).constData(), 0, 0);
        const zip_int64_t index =
            src ? zip_file_add(za, f.entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : zip_int64_t(-1);
        if (index < 0) {
            // zip_file_add takes ownership of the source only when it succeeds, so after a failed
            // add the source is freed here.
            if (src)
                zip_source_free(src);
            *error = QStringLiteral("impossibile aggiungere %1 (%2)").arg(f.entryName, zipsupport::errorText(za));
            zip_discard(za);
            QFile::remove(partial);
            return false;
        }
        // Every entry is deflated at level 9, the highest compression.
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    WriteProgress progress;
    progress.observer = &observer;
    progress.files = &sources;
    progress.total = total;
    // Callbacks come every 0.5% of libzip's progress. progress is a local variable and is used
    // only inside zip_close, which runs before it goes out of scope.
    zip_register_progress_callback_with_state(za, 0.005, &onZipProgress, nullptr, &progress);
    // On failure zip_close leaves the handle open, so it is discarded and the partial file
    // removed.
    if (zip_close(za) != 0) {
        *error = QStringLiteral("scrittura del file non riuscita (%1)").arg(zipsupport::errorText(za));
        zip_discard(za);
        QFile::remove(partial);
        return false;
    }
    // An archive without entries is not written by libzip at all.
    if (sources.isEmpty() || !QFileInfo::exists(partial)) {
        *error = QStringLiteral("nessuna tabella da salvare");
        QFile::remove(partial);
        return false;
    }
    if (!verifyZip(partial, sources, observer, error)) {
        QFile::remove(partial);
        return false;
    }
    QString why;
    // The partial file takes the target's name only after verification, so an existing target is
    // replaced only by a checked zip.
    if (!platform::replaceFile(partial, target, &why)) {
        *error = QStringLiteral("impossibile dare al file il nome %1 (%2)").arg(native(target), why);
        QFile::remove(partial);
        return false;
    }
    // Sets exactly 100 even when every file was empty and verifyZip never moved the bar.
    observer.setProgress(100);
    return true;
}

bool backUpArchive(const QString& dataFolder, const QString& targetName, const MaintenanceObserver& observer,
                   int* fileCount, const ServerParams* server)
{
    // Spaces around the typed name are ignored for every check and for the file written.
    const QString name = targetName.trimmed();
    // A name without a folder would land wherever the program happens to run from.
    if (name.isEmpty() || QFileInfo(name).isRelative() || QFileInfo(name).fileName().isEmpty() ||
        QFileInfo(name).isDir()) {
        ui().message(QStringLiteral("Errore"),
                     QStringLiteral("Attenzione la directory di destinazione non non è valida."),
                     Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
        return false;
    }
    const QString folder = folderOf(name);
    // A backup written among the tables could take the place of one of them.
    const QString dataDir = server ? QString() : QDir(dataFolder).canonicalPath();
    // Canonical paths compare the real folders, so another spelling of the data folder, or a link
    // to it, is also refused.
    if (!dataDir.isEmpty() && QDir(folder).canonicalPath() == dataDir) {
        ui().message(QStringLiteral("Errore"),
                     QStringLiteral("Il salvataggio non può essere scritto nella cartella dei dati %1: scegliere "
                                    "un'altra cartella.")
                         .arg(native(dataFolder)),
                     Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
        return false;
    }
    bool checkFolder = true;
#ifdef Q_OS_WIN
    // A floppy disk may be put in only when it is written to.
    if (name.startsWith(QLatin1String("A:"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("B:"), Qt::CaseInsensitive))
        checkFolder = false;
#endif
    if (checkFolder && !QFileInfo(folder).isDir()) {
        const int answer =
            ui().message(QStringLiteral("Attenzione"),
                         QStringLiteral("Attenzione la directory ") + native(folder) +
                             QStringLiteral(" non esiste. Creare la directory?"),
                         Interaction::Icon::Warning, Interaction::Yes | Interaction::No, Interaction::Yes);
        // Any answer but Yes ends the backup without writing anything.
        if (answer != Interaction::Yes)
            return false;
        // Only the last folder is created: a mistyped path further up is not laid out.
        if (!QDir().mkdir(folder)) {
            ui().message(QStringLiteral("Errore"),
                         QStringLiteral("Errore durante la creazione della directory ") + native(folder),
                         Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
            return false;
        }
    }
    // existed is kept so that a failure message can tell the user the earlier file was left
    // unchanged.
    const bool existed = QFileInfo::exists(name);
    if (existed) {
        const int answer =
            ui().message(QStringLiteral("Attenzione"),
                         QStringLiteral("Attenzione il file ") + native(name) +
                             QStringLiteral(" già esiste. Sovrascrivere il file?"),
                         Interaction::Icon::Warning, Interaction::Yes | Interaction::No, Interaction::No);
        // Declining to overwrite ends the backup before any table is read.
        if (answer != Interaction::Yes)
            return false;
        // The old backup stays until the new one is complete and checked.
    }

    // A restore cut short must be completed before the archive is copied.
    QString error;
    // Only the embedded archive is settled; a server backup never touches the data folder.
    if (!server && !TableSwap::settle(dataFolder, &error)) {
        ui().message(QStringLiteral("Errore"),
                     QStringLiteral("Salvataggio archivio non riuscito: un ripristino precedente, rimasto interrotto, "
                                    "non può essere completato (%1).")
                         .arg(error),
                     Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
        return false;
    }
    QTemporaryDir exported;
    QStringList files;
    if (server) {
        // When the export fails, error is set and files stays empty, so the zip step is skipped
        // and the failure message shows that error.
        if (!exportServerTables(*server, exported, observer, &error))
            files.clear();
        else
            files = archiveTableFiles(exported.path() + QStringLiteral("/zol/dati/"));
    } else {
        files = archiveTableFiles(dataFolder);
    }
    // Reached with error empty only when no step has failed, so an empty list here means the
    // folder holds no table of the schema.
    if (error.isEmpty() && files.isEmpty())
        error =
            QStringLiteral("nella cartella dei dati %1 non c'è nessuna tabella dell'archivio").arg(native(dataFolder));
    // writeBackupZip runs only while error is empty; its own failure fills error for the message
    // below.
    if (error.isEmpty() && writeBackupZip(files, name, observer, &error)) {
        if (fileCount)
            *fileCount = int(files.size());
        ui().message(QStringLiteral("Salvataggio Archivio"),
                     QStringLiteral("Salvataggio archivio eseguito con successo.\nTotale files archiviati: %1\n\n"
                                    "Archivio di salvataggio scaricato in:\n%2")
                         .arg(files.size())
                         .arg(native(name)),
                     Interaction::Icon::Information, Interaction::Ok, Interaction::Ok);
        observer.logLine(QStringLiteral("Archivio di salvataggio salvato in:"));
        observer.logLine(native(name));
        observer.logLine(QStringLiteral("Salvataggio terminato con successo."));
        return true;
    }
    // error is used as a clause without a final full stop, which is why the connection and export
    // texts above are trimmed.
    QString text = QStringLiteral("Salvataggio archivio non riuscito: %1.").arg(error);
    if (existed)
        text += QStringLiteral("\nIl file %1 già presente non è stato modificato.").arg(native(name));
    ui().message(QStringLiteral("Errore"), text, Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
    return false;
}

} // namespace zol
