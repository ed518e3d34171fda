/*
 * Moves an archive between the embedded table files and a PostgreSQL server in both directions,
 * through ServerConnection and the row reading and comparing helpers of TransferRows.
 * importArchive opens and version-checks every table file before it touches the server. It then
 * works in one transaction: it locks and clears the tables, sends the rows by COPY in batches,
 * sets each key sequence and reads every table back to compare it with its file before COMMIT.
 * exportArchive reads one read-only snapshot of the server, builds a new program folder inside a
 * marked staging folder, compares each written file with the server, and renames the folder into
 * place.
 */
#include "archive/ServerTransfer.h"

#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Platform.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/TransferRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <limits>
#include <memory>

namespace zol {

using namespace transfer;

namespace {

// A file of this name inside the staging folder shows that an export made it, so a later export
// may delete a folder left by an interrupted one and refuses any other.
const QString kStagingMarker = QStringLiteral(".zol-esporta");
// At most this many problem lines are kept in m_problems; the rest are only counted and summed up
// in one closing line.
constexpr int kShownProblems = 50;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// "1 valore non entra nelle colonne del server", "3 valori non entrano ..."
QString misfits(qint64 count)
{
    // Singular only for exactly one; any other count, zero included, takes the plural.
    return count == 1 ? QStringLiteral("1 valore non entra nelle colonne del server")
                      : QStringLiteral("%1 valori non entrano nelle colonne del server").arg(count);
}

// The table file of dataFolder named fileName, found without regard to letter case.
QString findTableFile(const QString& dataFolder, const QString& fileName)
{
    // Hidden and system files are listed too. Returns an empty string when nothing matches, and
    // the first match in listing order when several names differ only in case.
    const QDir dir(dataFolder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    return {};
}

} // namespace

// Puts the staging folder next to the target, in its parent folder. cleanPath drops a trailing
// separator first, so "/srv/zol/" gives "/srv/zol.tmp-esporta".
QString ServerTransfer::stagingFolderFor(const QString& programFolder)
{
    return QDir::cleanPath(QDir(programFolder).absolutePath()) + QStringLiteral(".tmp-esporta");
}

bool ServerTransfer::fail(const QString& text)
{
    m_error = text;
    return false;
}

// Ends the server's transaction before recording the error. The ROLLBACK's own result is ignored,
// so the first failure is the one reported.
bool ServerTransfer::failRollingBack(const QString& text)
{
    m_connection.exec(QStringLiteral("ROLLBACK"));
    return fail(text);
}

void ServerTransfer::say(const QString& line)
{
    if (m_step)
        m_step(line);
}

// Refuses a server archive that holds rows in any table other than COMUNI, which init fills.
// EXISTS stops at the first row of each table. The server sends booleans as the text "t" or "f",
// hence the string comparison.
bool ServerTransfer::checkFresh()
{
    const QString database = m_connection.params().database();
    QStringList holding;
    for (const TableDef& t : Schema::tables()) {
        if (t.name == QLatin1String("COMUNI"))
            continue;
        bool ok = false;
        const QVariant any =
            m_connection.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(t.name), {}, &ok);
        if (!ok)
            return fail(m_connection.errorText());
        if (any.toString() == QLatin1String("t"))
            holding << t.name;
    }
    if (!holding.isEmpty())
        return fail(QStringLiteral("Il database %1 contiene già dei dati (tabelle %2): un archivio si importa solo in "
                                   "un archivio appena creato con «zolctl server init». Nulla è stato modificato.")
                        .arg(database, holding.join(QStringLiteral(", "))));
    return true;
}

// Checks the layout and then the emptiness outside any transaction, so a caller can refuse before
// an import starts. importArchive repeats the layout check inside its transaction, and the
// emptiness check too when it is not replacing.
bool ServerTransfer::checkImportTarget()
{
    m_error.clear();
    if (!ServerSchema::checkLayout(m_connection))
        return fail(m_connection.errorText());
    return checkFresh();
}

// With replace false, every table except COMUNI must be empty, and COMUNI's rows are deleted and
// reloaded from the file. With replace true, every table is truncated inside the transaction. Rows
// keep their own keys, and every value is checked against the server's column sizes. If any value
// does not fit, all tables are still checked, the problems are listed and the whole run is rolled
// back.
bool ServerTransfer::importArchive(const QString& dataFolder, bool replace)
{
    m_error.clear();
    m_problems.clear();
    m_counts.clear();
    const QString database = m_connection.params().database();
    const QList<TableDef>& tables = Schema::tables();

    // Every table file first: an archive that cannot be read whole is refused before the server
    // is touched.
    std::vector<std::unique_ptr<Connection>> files;
    for (const TableDef& t : tables) {
        const QString path = findTableFile(dataFolder, t.fileName());
        if (path.isEmpty())
            return fail(QStringLiteral("Nell'archivio %1 manca la tabella %2 (%3).")
                            .arg(native(dataFolder), t.name, t.fileName()));
        auto db = std::make_unique<Connection>();
        if (!db->open(path, false, true))
            return fail(QStringLiteral("Impossibile aprire la tabella %1 dell'archivio (%2): %3")
                            .arg(t.name, native(path), db->error().text));
        const QVariant stamp = db->scalar(QStringLiteral("PRAGMA user_version"));
        if (!stamp.isValid())
            return fail(QStringLiteral("Impossibile leggere la tabella %1 dell'archivio (%2): %3")
                            .arg(t.name, native(path), db->error().text));
        // The stamp holds the major number above bit 16 and the minor in the low 16 bits: 131075,
        // for example, shows as version 2.3.
        if (stamp.toInt() != t.userVersion())
            return fail(QStringLiteral("La tabella %1 dell'archivio è della versione %2.%3, il programma usa la "
                                       "%4.%5: l'archivio va prima aggiornato.")
                            .arg(t.name)
                            .arg(stamp.toInt() >> 16)
                            .arg(stamp.toInt() & 0xffff)
                            .arg(t.major)
                            .arg(t.minor));
        // Every file stays open until the end, in the order of tables, so the loop below pairs
        // files.at(n) with tables.at(n).
        files.push_back(std::move(db));
    }

    // ISO, YMD makes dates travel as YYYY-MM-DD in both directions, whatever the server's default
    // style.
    if (!m_connection.exec(QStringLiteral("SET datestyle TO ISO, YMD")) || !m_connection.exec(QStringLiteral("BEGIN")))
        return fail(m_connection.errorText());
    // Checked again inside the transaction, so the layout cannot change between this check and the
    // copy.
    if (!ServerSchema::checkLayout(m_connection))
        return failRollingBack(m_connection.errorText());
    // No clerk may write while the archive comes in.
    QStringList all{ServerSchema::kVersionTable};
    for (const TableDef& t : tables)
        all << t.name;
    // ACCESS EXCLUSIVE blocks even readers of these tables until COMMIT or ROLLBACK.
    if (!m_connection.exec(
            QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(all.join(QStringLiteral(", ")))))
        return failRollingBack(m_connection.errorText());

    // The keys the server has handed out so far: a clerk's window may still show a row that goes
    // now, and its key must not come back on another row.
    QHash<QString, qint64> handedOut;
    if (replace) {
        // Inside the transaction: until the commit, the rows as they were stay in place.
        QStringList names;
        for (const TableDef& t : tables) {
            names << t.name;
            bool ok = false;
            // pg_sequence_last_value gives NULL for a sequence that has never handed out a key,
            // which is stored as 0. The names are lowered to match the catalog's folded spelling.
            const QVariant last = m_connection.scalar(
                QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, $2)::regclass)"),
                {t.name.toLower(), t.keyColumn.toLower()}, &ok);
            if (!ok)
                return failRollingBack(m_connection.errorText());
            handedOut.insert(t.name, last.isNull() ? 0 : last.toLongLong());
        }
        // TRUNCATE is transactional in PostgreSQL, so a later ROLLBACK brings the old rows back.
        // The sequences keep their values here, and setval overrides them further on.
        if (!m_connection.exec(QStringLiteral("TRUNCATE TABLE %1").arg(names.join(QStringLiteral(", ")))))
            return failRollingBack(m_connection.errorText());
    } else {
        // When not replacing, rows in any table but COMUNI refuse the import, and COMUNI's rows
        // from init give way to the file's.
        if (!checkFresh())
            return failRollingBack(m_error);
        if (!m_connection.exec(QStringLiteral("DELETE FROM COMUNI")))
            return failRollingBack(m_connection.errorText());
    }

    qint64 problemCount = 0;
    for (size_t n = 0; n < files.size(); ++n) {
        const TableDef& t = tables.at(qsizetype(n));
        Connection& db = *files.at(n);
        QList<QVariantList> described;
        // Reads the server's actual columns: names upper-cased to match Schema's, the data type,
        // and the maximum length of character columns, which becomes 0 through toInt when it is
        // NULL. FileRows checks each value against these.
        if (!m_connection.query(QStringLiteral("SELECT upper(column_name), data_type, character_maximum_length "
                                               "FROM information_schema.columns WHERE table_schema = "
                                               "current_schema() AND table_name = lower($1)"),
                                {t.name}, &described))
            return failRollingBack(m_connection.errorText());
        QHash<QString, ServerColumn> columns;
        for (const QVariantList& d : described)
            columns.insert(d.value(0).toString(), {d.value(1).toString(), d.value(2).toInt()});
        for (const ColumnDef& c : t.columns)
            if (!columns.contains(c.name))
                return failRollingBack(QStringLiteral("Nel database %1 la tabella %2 non ha la colonna %3: le tabelle "
                                                      "sono di un'altra versione del programma.")
                                           .arg(database, t.name, c.name));

        // The rows go to the server a batch at a time while every value is checked. Once a value does
        // not fit nothing more is sent (all of it is rolled back), but the checking goes on, so
        // that every value to correct is named at once.
        const QStringList names = columnNames(t);
        const int key = keyIndex(t);
        qint64 rows = 0;
        qint64 largest = 0;
        const qint64 problemsBefore = problemCount;
        QList<QStringList> batch;
        // Sends nothing once a problem has been seen in any table, only dropping the batch; an
        // empty batch counts as success.
        const auto send = [&]() {
            const bool ok = problemCount > 0 || batch.isEmpty() || m_connection.copyRows(t.name, names, batch);
            batch.clear();
            return ok;
        };
        {
            FileRows file(db, t, columns);
            Row row;
            QStringList problems;
            while (file.next(&row, &problems)) {
                ++rows;
                // The largest key read sets the lower bound of the sequence: keys 1, 5 and 9 give
                // 9.
                largest = qMax(largest, row.value(key).toLongLong());
                if (!problems.isEmpty()) {
                    problemCount += problems.size();
                    // Only as many lines as still fit under kShownProblems are kept, while
                    // problemCount counts every one.
                    m_problems << problems.mid(0, qMax<qsizetype>(0, kShownProblems - m_problems.size()));
                    problems.clear();
                }
                // Rows are collected only while no problem has been seen. After the first one,
                // this table and every later table are only checked.
                if (problemCount == 0)
                    batch << copyFields(row);
                // COPY writes the identity columns as given, as INSERT does with OVERRIDING SYSTEM VALUE.
                if (batch.size() >= ServerRows::kBatch && !send())
                    return failRollingBack(QStringLiteral("Impossibile copiare la tabella %1 nel database %2: %3")
                                               .arg(t.name, database, m_connection.errorText()));
            }
            if (!file.error().isEmpty())
                return failRollingBack(
                    QStringLiteral("Impossibile leggere la tabella %1 dell'archivio: %2").arg(t.name, file.error()));
            if (!send())
                return failRollingBack(QStringLiteral("Impossibile copiare la tabella %1 nel database %2: %3")
                                           .arg(t.name, database, m_connection.errorText()));
        }
        // The counter of an AUTOINCREMENT key may stand above the largest key left (rows deleted):
        // a key handed out once is never handed out again, on the server either.
        qint64 counter = largest;
        // sqlite_sequence holds the file's AUTOINCREMENT counter, and an invalid result (no row)
        // leaves largest as it is. For example, keys up to 9, a file counter of 12 and 15 already
        // handed out on the server give 15.
        const QVariant seq = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name});
        if (seq.isValid())
            counter = qMax(counter, seq.toLongLong());
        counter = qMax(counter, handedOut.value(t.name));
        // The server's key column is a 32-bit INTEGER, so a counter above 2147483647 is counted as
        // a problem instead of being set on the sequence.
        if (counter > std::numeric_limits<qint32>::max()) {
            ++problemCount;
            if (m_problems.size() < kShownProblems)
                m_problems << QStringLiteral("Nella tabella %1 il contatore delle chiavi %2 vale %3, oltre il massimo "
                                             "della colonna del server (%4).")
                                  .arg(t.name, t.keyColumn)
                                  .arg(counter)
                                  .arg(std::numeric_limits<qint32>::max());
        }
        // Names only the problems found in this table, the difference from the count before it.
        if (problemCount > problemsBefore)
            say(QStringLiteral("Tabella %1: %2").arg(t.name, misfits(problemCount - problemsBefore)));
        // Once any problem exists, the remaining tables are still read and checked, but no
        // sequence is set and nothing is read back.
        if (problemCount > 0)
            continue;
        say(QStringLiteral("Tabella %1: %2 righe").arg(t.name).arg(rows));

        // setval(sequence, value, is_called): a counter of 0 sets 1 with is_called false, so the
        // next key is 1; a counter of 15 sets 15 with is_called true, so the next key is 16.
        if (!m_connection.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, $4)"),
                               {t.name.toLower(), t.keyColumn.toLower(), QString::number(qMax<qint64>(counter, 1)),
                                counter > 0 ? QStringLiteral("true") : QStringLiteral("false")}))
            return failRollingBack(
                QStringLiteral("Impossibile impostare il contatore delle chiavi della tabella %1: %2")
                    .arg(t.name, m_connection.errorText()));

        // Read back from the server and compared with the file, row by row.
        FileRows file(db, t, columns);
        // A second pass over the file, against the rows now visible in this transaction. Each
        // reader callback records a read failure in readError, which firstDifference also
        // receives, and the rollback reports it ahead of any difference.
        ServerRows server(m_connection, t);
        QString readError;
        QStringList unused;
        const QString difference = firstDifference(
            t,
            [&](Row* r) {
                const bool has = file.next(r, &unused);
                if (!file.error().isEmpty())
                    readError = QStringLiteral("Impossibile rileggere la tabella %1 dell'archivio: %2")
                                    .arg(t.name, file.error());
                return has;
            },
            [&](Row* r) {
                const bool has = server.next(r);
                if (server.failed())
                    readError = m_connection.errorText();
                return has;
            },
            QStringLiteral("database %1").arg(database), &readError);
        if (!readError.isEmpty())
            return failRollingBack(readError);
        if (!difference.isEmpty())
            return failRollingBack(difference + QStringLiteral(" Nulla è stato importato."));
        // Counts are recorded only for tables that passed the comparison.
        m_counts.append({t.name, int(rows)});
    }

    if (problemCount > 0) {
        // With 80 problems and 50 listed, for example, this adds "... e altri 30.".
        if (problemCount > m_problems.size())
            m_problems << QStringLiteral("... e altri %1.").arg(problemCount - m_problems.size());
        return failRollingBack(QStringLiteral("Dell'archivio, %1: nulla è stato importato nel database %2.")
                                   .arg(misfits(problemCount), database));
    }
    // COMMIT ends the transaction block whether or not it succeeds, so fail is used, not
    // failRollingBack.
    if (!m_connection.exec(QStringLiteral("COMMIT")))
        return fail(QStringLiteral("Impossibile concludere l'importazione nel database %1: %2")
                        .arg(database, m_connection.errorText()));
    // Tables loaded in one go have no statistics until the server's autovacuum comes round, a
    // minute or more later: until then the planner takes a filing of thousands of requests for a
    // handful and joins them row by row. The rows are in already: a failed ANALYZE only leaves
    // the statistics to autovacuum.
    for (const QString& table : all)
        m_connection.exec(QStringLiteral("ANALYZE %1").arg(table));
    return true;
}

// The target must be missing or an empty folder. Any failure after the staging folder is made
// deletes it and rolls the snapshot back, so the target is left untouched.
bool ServerTransfer::exportArchive(const QString& programFolder)
{
    m_error.clear();
    m_problems.clear();
    m_counts.clear();
    const QString database = m_connection.params().database();
    if (programFolder.trimmed().isEmpty())
        return fail(QStringLiteral("Manca il nome della cartella del programma."));
    const QString target = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return fail(QStringLiteral("%1 esiste già e non è una cartella.").arg(native(target)));
    // Hidden and system entries count too, so a folder holding only a hidden file is refused.
    if (targetInfo.isDir() &&
        !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail(QStringLiteral("La cartella %1 non è vuota: l'archivio del server si esporta solo in una cartella "
                                   "nuova o vuota.")
                        .arg(native(target)));

    const QString staging = stagingFolderFor(target);
    // A staging folder is deleted only when it is a real folder holding the marker. A symbolic
    // link is refused, even a dangling one that exists() does not see, and so is any other entry.
    if (QFileInfo::exists(staging) || QFileInfo(staging).isSymLink()) {
        if (!QFileInfo(staging).isDir() || QFileInfo(staging).isSymLink() ||
            !QFileInfo::exists(staging + QLatin1Char('/') + kStagingMarker))
            return fail(QStringLiteral("La cartella %1 esiste già e non è stata lasciata da un'esportazione "
                                       "interrotta: spostarla o eliminarla.")
                            .arg(native(staging)));
        say(QStringLiteral("Eliminazione di %1, lasciata da un'esportazione interrotta").arg(native(staging)));
        if (!QDir(staging).removeRecursively())
            return fail(QStringLiteral("Impossibile eliminare la cartella %1.").arg(native(staging)));
    }

    // One snapshot of the server: clerks may go on working, the copy is of one moment.
    if (!m_connection.exec(QStringLiteral("SET datestyle TO ISO, YMD")) ||
        !m_connection.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return fail(m_connection.errorText());
    if (!ServerSchema::checkLayout(m_connection))
        return failRollingBack(m_connection.errorText());

    // Used once the staging folder may exist: it deletes the folder as well as rolling back.
    const auto abandon = [&](const QString& text) {
        QDir(staging).removeRecursively();
        return failRollingBack(text);
    };
    if (!QDir().mkpath(staging))
        return failRollingBack(QStringLiteral("Impossibile creare la cartella %1.").arg(native(staging)));
    {
        // The marker is written before anything else, so an interrupted export leaves a folder
        // that the next run recognises and removes.
        QFile marker(staging + QLatin1Char('/') + kStagingMarker);
        if (!marker.open(QIODevice::WriteOnly) ||
            marker.write("Esportazione dell'archivio del server in corso (zolctl server esporta).\n") < 0)
            return abandon(QStringLiteral("Impossibile scrivere nella cartella %1.").arg(native(staging)));
    }
    const QString built = staging + QStringLiteral("/zol");
    QString why;
    if (!Installer::createProgramFolder(built, &why))
        return abandon(why);
    const QString data = built + QStringLiteral("/dati/");

    for (const TableDef& t : Schema::tables()) {
        const QString path = data + t.fileName();
        Connection db;
        const auto fileFailed = [&](const QString& why) {
            return abandon(
                QStringLiteral("Impossibile scrivere la tabella %1 (%2): %3").arg(t.name, native(path), why));
        };
        // Each table file is emptied inside its own transaction before the server's rows go in, so
        // it ends up holding exactly the server's rows.
        if (!db.open(path) || !db.exec(QStringLiteral("BEGIN")) ||
            !db.exec(QStringLiteral("DELETE FROM %1").arg(t.name)))
            return fileFailed(db.error().text);
        QStringList marks;
        for (int c = 0; c < t.columns.size(); ++c)
            marks << QStringLiteral("?");
        // One prepared INSERT per table, with one placeholder per column in Schema's order, reused
        // for every row through reset.
        Statement insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(t.name, columnList(t), marks.join(QStringLiteral(", "))));
        if (!insert.isValid())
            return fileFailed(db.error().text);
        const int key = keyIndex(t);
        qint64 rows = 0;
        qint64 largest = 0;
        {
            ServerRows server(m_connection, t);
            Row r;
            while (server.next(&r)) {
                ++rows;
                largest = qMax(largest, r.value(key).toLongLong());
                for (int c = 0; c < t.columns.size(); ++c) {
                    const QVariant v = r.value(c);
                    const ColumnType type = t.columns.at(c).type;
                    // NULL stays NULL, texts and dates are bound as strings, and every other type
                    // is bound as a 64-bit integer.
                    if (v.isNull())
                        insert.bind(c + 1, QVariant());
                    else if (type == ColumnType::Text || type == ColumnType::Date)
                        insert.bind(c + 1, v.toString());
                    else
                        insert.bind(c + 1, v.toLongLong());
                }
                if (!insert.exec())
                    return fileFailed(insert.error().text);
                insert.reset();
            }
            if (server.failed())
                return abandon(QStringLiteral("Impossibile leggere la tabella %1 dal database %2: %3")
                                   .arg(t.name, database, m_connection.errorText()));
        }
        bool ok = false;
        // Read inside the same snapshot as the rows. A NULL, for a sequence that never handed out
        // a key, counts as 0.
        const QVariant last = m_connection.scalar(
            QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, $2)::regclass)"),
            {t.name.toLower(), t.keyColumn.toLower()}, &ok);
        if (!ok)
            return abandon(QStringLiteral("Impossibile leggere il contatore delle chiavi della tabella %1: %2")
                               .arg(t.name, m_connection.errorText()));
        // The next key of the program folder comes above every key the server has handed out.
        const qint64 counter = qMax(largest, last.isNull() ? 0 : last.toLongLong());
        // The counter row is deleted and inserted again, so exactly one row holds it. For example,
        // a largest key of 40 with 55 handed out writes 55, and the file's next key is 56.
        if (!db.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), QVariantList{t.name}) ||
            !db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                     QVariantList{t.name, counter}) ||
            !db.exec(QStringLiteral("COMMIT")))
            return fileFailed(db.error().text);
        say(QStringLiteral("Tabella %1: %2 righe").arg(t.name).arg(rows));

        // Read back from the file and compared with the server, row by row.
        QHash<QString, ServerColumn> columns;
        // Built from Schema's own declarations through layoutColumn, since here there are no
        // server columns to read.
        for (const ColumnDef& c : t.columns)
            columns.insert(c.name, layoutColumn(c));
        FileRows file(db, t, columns);
        ServerRows server(m_connection, t);
        QString readError;
        QStringList problems;
        // The server side is passed first and the file side second, and the label names the
        // written file.
        QString difference = firstDifference(
            t,
            [&](Row* r) {
                const bool has = server.next(r);
                if (server.failed())
                    readError = QStringLiteral("Impossibile leggere la tabella %1 dal database %2: %3")
                                    .arg(t.name, database, m_connection.errorText());
                return has;
            },
            [&](Row* r) {
                const bool has = file.next(r, &problems);
                if (!file.error().isEmpty())
                    readError = QStringLiteral("Impossibile rileggere la tabella %1 (%2): %3")
                                    .arg(t.name, native(path), file.error());
                return has;
            },
            QStringLiteral("file %1").arg(native(path)), &readError);
        if (!readError.isEmpty())
            return abandon(readError);
        // A value that FileRows flagged while rereading the file is reported only when the rows
        // otherwise compared equal, and only the first such value.
        if (difference.isEmpty() && !problems.isEmpty())
            difference = problems.first();
        if (!difference.isEmpty())
            return abandon(difference + QStringLiteral(" L'esportazione è stata annullata."));
        m_counts.append({t.name, int(rows)});
    }
    // The snapshot was only read, so its COMMIT result is ignored.
    m_connection.exec(QStringLiteral("COMMIT"));

    // Into place: the folder appears whole, in one rename.
    if (targetInfo.isDir())
        QDir().rmdir(target);
    // An empty target folder was removed just before, because rmdir removes only an empty folder,
    // so the rename meets nothing in its way.
    if (!platform::renameFolder(built, target, &why)) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("Impossibile rinominare %1 in %2: %3.").arg(native(built), native(target), why));
    }
    // After the rename the staging folder holds only the marker, and it is deleted.
    QDir(staging).removeRecursively();
    return true;
}

} // namespace zol
