/*
 * Restores an archive from a zip backup, either into the data folder or onto a server.
 * Restore::run settles an interrupted restore, opens the zip, and has listEntries check every
 * entry and the free space before anything is written. For the data folder, TableSwap prepares a
 * staging folder, the entries are unpacked there, check inspects each table, and swap exchanges
 * the staged files with the current ones. For a server, the tables are unpacked into a temporary
 * program folder, upgraded there if older, then imported through ServerTransfer. Every refusal
 * throws away what was staged and reports the current archive as unchanged.
 */
#include "maintenance/ArchiveRestore.h"

#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerTransfer.h"
#include "archive/TableFileCheck.h"
#include "archive/TableSwap.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "maintenance/ZipSupport.h"
#include "upgrade/UnattendedMigration.h"
#include "upgrade/UpgradeAtStart.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace zol {

namespace {

// Shares of the bar: unpacking, checking, swapping.
constexpr int kUnpackPercent = 80;
// The bar runs 0 to 80 while unpacking and 80 to 95 while checking; the swap or the server load
// then finishes at 100.
constexpr int kCheckPercent = 95;
// Room kept free beyond the tables themselves.
constexpr qint64 kSpareBytes = 1024 * 1024;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// One zip entry accepted by listEntries: its index, the schema table it maps to, the name it takes
// on disk, its declared uncompressed size and, when the zip records one, its modification time.
struct Entry
{
    zip_uint64_t index = 0;
    QString entryName; // as the zip names it
    const TableDef* table = nullptr;
    QString targetName; // the file name in the data folder
    qint64 size = 0;
    QDateTime modified;
};

// The name the table has in the data folder: the one already there (found without regard to
// case, as the data module finds it), or the table's own.
QString targetNameOf(const QString& dataFolder, const TableDef& table)
{
    // Reusing an existing file's spelling makes the swap replace that very file, rather than add a
    // second one differing only in case where file names are case-sensitive.
    const QStringList present = QDir(dataFolder).entryList(QDir::Files);
    for (const QString& f : present)
        if (f.compare(table.fileName(), Qt::CaseInsensitive) == 0)
            return f;
    return table.fileName();
}

class Restore
{
public:
    // m_swap is built on dataFolder in every case, but for a server restore it is never prepared
    // and nothing is staged through it.
    Restore(const QString& dataFolder, const QString& zipName, const MaintenanceObserver& observer,
            const ServerParams* server)
        : m_data(dataFolder), m_zipName(zipName), m_observer(observer), m_swap(dataFolder), m_server(server)
    {
    }
    // Releases the zip when run returned before closing it, so every early refusal still frees the
    // handle.
    ~Restore()
    {
        if (m_za)
            zip_discard(m_za);
    }

    bool run(int* fileCount);

private:
    bool refuse(const QString& reason);
    bool listEntries();
    bool unpack(const Entry& e, qint64* done, qint64 total);
    bool check();
    bool swap();
    bool connectServer();
    bool upgradeForServer();
    bool loadIntoServer();
    // Where the tables are unpacked and checked: beside the data folder, or for the server the
    // data folder of a temporary program folder, where an older layout can be upgraded.
    QString stage() const { return m_server ? m_work.path() + QStringLiteral("/dati/") : m_swap.newFolder(); }

    QString m_data;
    QString m_zipName;
    const MaintenanceObserver& m_observer;
    TableSwap m_swap;
    const ServerParams* m_server = nullptr;
    ServerConnection m_connection;
    QTemporaryDir m_work;
    // Held open from run's zip_open until every entry is unpacked; on an early return the
    // destructor discards it.
    zip_t* m_za = nullptr;
    QList<Entry> m_entries;
    // Set only after the swap's staging folder is prepared, so refuse discards staged files only
    // when there are some.
    bool m_staged = false;
    bool m_older = false; // a table of the backup has a layout older than the program's
};

// Every failure path goes through here and returns false, so callers can write return refuse(...).
// When the staging folder exists, its files are discarded first, and a failure to discard them is
// ignored.
bool Restore::refuse(const QString& reason)
{
    if (m_staged) {
        QString ignored;
        m_swap.discard(&ignored);
    }
    ui().message(QStringLiteral("Errore"),
                 QStringLiteral("Il ripristino dall'archivio %1 non è stato eseguito: %2.\n"
                                "I dati dell'archivio corrente non sono stati modificati.")
                     .arg(native(m_zipName), reason),
                 Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
    return false;
}

bool Restore::listEntries()
{
    // An error count (negative) or an empty zip is refused alike.
    const zip_int64_t count = zip_get_num_entries(m_za, 0);
    if (count <= 0)
        return refuse(QStringLiteral("l'archivio non contiene nessuna tabella"));
    // Up to twice the schema's table count passes this guard; the unknown-name and duplicate
    // checks below then allow at most one entry per table.
    if (count > Schema::tables().size() * 2)
        return refuse(
            QStringLiteral("l'archivio contiene %1 file, troppi per un salvataggio dell'archivio").arg(count));
    // No entry's compressed size can exceed the whole zip's size, so an entry that declares more
    // is refused below.
    const qint64 zipSize = QFileInfo(m_zipName).size();
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return refuse(QStringLiteral("la voce n. %1 dell'archivio non è leggibile (%2)")
                              .arg(i + 1)
                              .arg(zipsupport::errorText(m_za)));
        Entry e;
        e.index = zip_uint64_t(i);
        e.entryName = QString::fromUtf8(st.name);
        // Only the bare name of a table: nothing that names a folder or a drive can reach beyond
        // the data folder.
        if (e.entryName.contains(QLatin1Char('/')) || e.entryName.contains(QLatin1Char('\\')) ||
            e.entryName.contains(QLatin1Char(':')))
            return refuse(QStringLiteral("la voce \"%1\" contiene un percorso di cartella").arg(e.entryName));
        for (const TableDef& t : Schema::tables())
            if (e.entryName.compare(t.fileName(), Qt::CaseInsensitive) == 0)
                e.table = &t;
        if (!e.table)
            return refuse(QStringLiteral("la voce \"%1\" non è una tabella dell'archivio").arg(e.entryName));
        // Two entries mapping to the same table, for instance names differing only in case, are
        // refused.
        for (const Entry& seen : std::as_const(m_entries))
            if (seen.table == e.table)
                return refuse(QStringLiteral("la tabella %1 compare due volte").arg(e.table->fileName()));
        if (st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("la voce \"%1\" è cifrata").arg(e.entryName));
        if (!(st.valid & ZIP_STAT_COMP_METHOD) || !zip_compression_method_supported(st.comp_method, 0))
            return refuse(QStringLiteral("la voce \"%1\" usa una compressione sconosciuta").arg(e.entryName));
        // The declared size is capped by kMaxRestoredTableBytes and is enforced again while
        // unpacking, so the free-space total below rests on sizes that cannot be exceeded.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(kMaxRestoredTableBytes) ||
            ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size > zip_uint64_t(zipSize)))
            return refuse(QStringLiteral("la voce \"%1\" dichiara una dimensione non plausibile (%2 byte)")
                              .arg(e.entryName)
                              .arg(st.size));
        e.size = qint64(st.size);
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        // For a server the staging folder starts empty, so each table takes the schema's own file
        // name.
        e.targetName = m_server ? e.table->fileName() : targetNameOf(m_data, *e.table);
        total += e.size;
        m_entries << e;
    }
    if (m_server) {
        // The server takes a whole archive: a table left out would be left empty.
        for (const TableDef& t : Schema::tables()) {
            bool present = false;
            for (const Entry& e : std::as_const(m_entries))
                present = present || e.table == &t;
            if (!present)
                return refuse(QStringLiteral("nel salvataggio manca la tabella %1, e sul server si ripristina "
                                             "l'archivio intero")
                                  .arg(t.fileName()));
        }
    }
    // The staging folder is made beside the data folder, in the program folder.
    QStorageInfo storage(m_server ? m_work.path()
                                  : QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(m_data))).absolutePath());
    // When storage information is not valid, the check is skipped. Otherwise the tables' total
    // plus 1 MiB must fit in the free space; 300 MB of tables with 300.5 MB free is refused.
    if (storage.isValid() && total + kSpareBytes > storage.bytesAvailable())
        return refuse(QStringLiteral("le tabelle occupano %1 MB e sul disco ne restano liberi %2")
                          .arg(double(total) / (1024 * 1024), 0, 'f', 1)
                          .arg(double(storage.bytesAvailable()) / (1024 * 1024), 0, 'f', 1));
    return true;
}

bool Restore::unpack(const Entry& e, qint64* done, qint64 total)
{
    // QSaveFile writes to a temporary file and gives it path only on commit, so a failed unpack
    // leaves no partial table under the table's name.
    const QString path = stage() + e.targetName;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return refuse(QStringLiteral("impossibile scrivere %1 (%2)").arg(native(path), out.errorString()));
    zip_file_t* zf = zip_fopen_index(m_za, e.index, 0);
    if (!zf)
        return refuse(QStringLiteral("la tabella %1 non si legge (%2)").arg(e.entryName, zipsupport::errorText(m_za)));
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 written = 0;
    QString problem;
    for (;;) {
        // Reads decompressed data in 64 KiB chunks; a negative count is a data error reported by
        // libzip, including a CRC mismatch at the end.
        const zip_int64_t n = zip_fread(zf, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            problem = QStringLiteral("la tabella %1 è danneggiata nell'archivio (%2)")
                          .arg(e.entryName, QString::fromLocal8Bit(zip_file_strerror(zf)));
            break;
        }
        if (n == 0)
            break;
        written += n;
        // Never more than the entry declares: the free-space check was made on that.
        if (written > e.size) {
            problem = QStringLiteral("la tabella %1 contiene più dati di quelli dichiarati").arg(e.entryName);
            break;
        }
        if (out.write(chunk.constData(), n) != n) {
            problem = QStringLiteral("impossibile scrivere %1 (%2)").arg(native(path), out.errorString());
            break;
        }
        *done += n;
        if (total > 0)
            m_observer.setProgress(int(*done * kUnpackPercent / total));
    }
    zip_fclose(zf);
    // A read that ends cleanly but short is refused too: the entry must hold exactly its declared
    // size.
    if (problem.isEmpty() && written != e.size)
        problem = QStringLiteral("la tabella %1 contiene meno dati di quelli dichiarati").arg(e.entryName);
    if (!problem.isEmpty()) {
        out.cancelWriting(); // the half-written file is dropped with out
        return refuse(problem);
    }
    if (!out.commit())
        return refuse(QStringLiteral("impossibile scrivere %1 (%2)").arg(native(path), out.errorString()));
    // The file takes back the modification time recorded in the zip; a failure to open or set it
    // is ignored.
    if (e.modified.isValid()) {
        QFile f(path);
        if (f.open(QIODevice::Append))
            f.setFileTime(e.modified, QFileDevice::FileModificationTime);
    }
    m_observer.logLine(e.entryName);
    return true;
}

bool Restore::check()
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        const TableFileInfo info = inspectTableFile(stage() + e.targetName, e.table->name);
        if (!info.readable)
            return refuse(QStringLiteral("%1: %2").arg(e.entryName, info.problem));
        // Major and minor are packed into one number so they compare in one step; 2.5 gives
        // 2*65536+5 = 131077, below 3.0 at 196608.
        const int version = info.major * 65536 + info.minor;
        if (version > e.table->userVersion())
            return refuse(QStringLiteral("la tabella %1 è della versione %2.%3, più recente di quelle che questo "
                                         "programma sa leggere (fino alla %4.%5)")
                              .arg(e.entryName)
                              .arg(info.major)
                              .arg(info.minor)
                              .arg(e.table->major)
                              .arg(e.table->minor));
        // An older layout is upgraded: by the program at its next start on an embedded archive,
        // here before the load for the server.
        if (version < e.table->userVersion())
            m_older = true;
        // With 4 entries, after the second the bar shows 80 + 2*15/4 = 87.
        m_observer.setProgress(kUnpackPercent + (i + 1) * (kCheckPercent - kUnpackPercent) / int(m_entries.size()));
    }
    return true;
}

// The list passed to begin holds each entry's data-folder name, the same names the staged files
// were written under.
bool Restore::swap()
{
    QStringList names;
    for (const Entry& e : std::as_const(m_entries))
        names << e.targetName;
    QString error;
    if (!m_swap.begin(names, &error))
        return refuse(error);
    if (m_swap.complete(&error)) {
        QString ignored;
        m_swap.discard(&ignored); // the old files are no longer needed; a leftover goes at the next start
        return true;
    }
    QString undoError;
    // discard runs only when undo succeeded; either failure leaves its text in undoError, and the
    // message then says the exchange is finished at the next opening.
    const bool undone = m_swap.undo(&undoError) && m_swap.discard(&undoError);
    ui().message(QStringLiteral("Errore"),
                 undone ? QStringLiteral("Il ripristino dall'archivio %1 non è riuscito durante la sostituzione delle "
                                         "tabelle: %2.\nLe tabelle dell'archivio corrente sono state rimesse al loro "
                                         "posto.")
                              .arg(native(m_zipName), error)
                        : QStringLiteral("Il ripristino dall'archivio %1 non è riuscito durante la sostituzione delle "
                                         "tabelle: %2.\nLa sostituzione sarà completata alla prossima apertura "
                                         "dell'archivio (%3).")
                              .arg(native(m_zipName), error, undoError),
                 Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
    return false;
}

bool Restore::connectServer()
{
    if (!m_work.isValid())
        return refuse(QStringLiteral("impossibile creare una cartella di lavoro (%1)").arg(m_work.errorString()));
    // stage() is work/dati/, and it must exist before unpack writes into it.
    if (!QDir().mkpath(stage()))
        return refuse(QStringLiteral("impossibile creare la cartella %1").arg(native(stage())));
    if (!m_connection.open(*m_server)) {
        QString why = m_connection.errorText();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1); // the message ends the sentence
        return refuse(QStringLiteral("collegamento con %1 non riuscito: %2").arg(m_server->describe(), why));
    }
    return true;
}

bool Restore::upgradeForServer()
{
    if (!m_older)
        return true;
    // The staged tables are opened as the program opens an archive of its folder: the upgrade of
    // the older layout runs on them there, with nobody to answer its questions, and the server
    // then takes the upgraded tables as it takes a current backup.
    m_observer.logLine(QStringLiteral("Il salvataggio è di una versione precedente del programma: le tabelle vengono "
                                      "aggiornate prima del caricamento sul server"));
    QString why;
    {
        // A Tdm on the temporary folder, with settings reading and writing disabled, runs the
        // program's start-up upgrade on the staged tables. It is destroyed at the end of this
        // block, before the server load reads the tables.
        Tdm dm(m_work.path());
        dm.readSettings = nullptr;
        dm.writeSettings = nullptr;
        installUpgrade(dm, std::make_shared<UnattendedMigrationDialogs>(
                               [this](const QString& line) { m_observer.logLine(line); }));
        dm.DataModuleCreate();
        // An empty start error means the staged tables opened, and were upgraded, without a
        // problem.
        why = dm.startError();
        dm.DataModuleDestroy();
    }
    if (why.isEmpty())
        return true;
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return refuse(
        QStringLiteral("l'aggiornamento delle tabelle del salvataggio alla versione attuale non è riuscito: %1")
            .arg(why));
}

bool Restore::loadIntoServer()
{
    m_observer.logLine(QStringLiteral("Caricamento delle tabelle nell'archivio sul server %1").arg(m_server->describe()));
    ServerTransfer transfer(m_connection);
    transfer.setStepFunction([this](const QString& line) { m_observer.logLine(line); });
    if (transfer.importArchive(stage(), true))
        return true;
    // Each problem the import reports is logged, and the first one is also added in brackets to
    // the refusal text.
    for (const QString& line : transfer.problems())
        m_observer.logLine(line);
    QString reason = transfer.errorString();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (!transfer.problems().isEmpty())
        reason += QStringLiteral(" (") + transfer.problems().first() + QLatin1Char(')');
    return refuse(reason);
}

bool Restore::run(int* fileCount)
{
    QString error;
    // What an interrupted restore left is settled first: completed, or thrown away.
    if (!m_server && !TableSwap::settle(m_data, &error)) {
        ui().message(
            QStringLiteral("Errore"),
            QStringLiteral("Un ripristino precedente, rimasto interrotto, non può essere completato: %1.").arg(error),
            Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
        return false;
    }
    // An empty name, or a path that is not an existing regular file, is reported as missing before
    // any zip or staging work begins.
    if (m_zipName.trimmed().isEmpty() || !QFileInfo(m_zipName).isFile()) {
        ui().message(QStringLiteral("Attenzione"),
                     QStringLiteral("Attenzione il file ") + native(m_zipName) + QStringLiteral(" non esiste."),
                     Interaction::Icon::Error, Interaction::Ok, Interaction::Ok);
        return false;
    }
    int code = 0;
    m_za = zip_open(zipsupport::nativePath(m_zipName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_za)
        return refuse(QStringLiteral("il file non è un archivio ZIP integro (%1)").arg(zipsupport::errorText(code)));
    if (!listEntries())
        return false;
    if (m_server) {
        if (!connectServer())
            return false;
    } else {
        // The data folder is created if missing, so a restore can also fill a new installation.
        if (!QDir().mkpath(m_data))
            return refuse(QStringLiteral("impossibile creare la cartella dei dati %1").arg(native(m_data)));
        if (!m_swap.prepare(&error))
            return refuse(error);
        m_staged = true;
    }
    // total is the sum of declared sizes, the same figure the free-space check used, so the unpack
    // share of the bar ends at 80.
    qint64 total = 0, done = 0;
    for (const Entry& e : std::as_const(m_entries))
        total += e.size;
    for (const Entry& e : std::as_const(m_entries))
        if (!unpack(e, &done, total))
            return false;
    // The zip is released once every entry is unpacked, before the checks and the swap or load.
    zip_discard(m_za);
    m_za = nullptr;
    // After the check, a server restore upgrades and then loads, while an embedded one swaps; each
    // false has already shown its own message.
    if (!check() || !(m_server ? upgradeForServer() && loadIntoServer() : swap()))
        return false;
    m_observer.setProgress(100);
    if (fileCount)
        *fileCount = int(m_entries.size());
    ui().message(QStringLiteral("Ripristino Archivio"),
                 QStringLiteral("Riristino archivio eseguito con successo.\nTotale files ripristinati: %1")
                     .arg(m_entries.size()),
                 Interaction::Icon::Information, Interaction::Ok, Interaction::Ok);
    m_observer.logLine(QStringLiteral("Archivio ripristinato :") + native(m_zipName));
    m_observer.logLine(QStringLiteral("Ripristino avvenuto con successo."));
    return true;
}

} // namespace

// Runs one Restore; its destructor releases the zip however run returns.
bool restoreArchive(const QString& dataFolder, const QString& zipName, const MaintenanceObserver& observer,
                    int* fileCount, const ServerParams* server)
{
    Restore r(dataFolder, zipName, observer, server);
    return r.run(fileCount);
}

} // namespace zol
