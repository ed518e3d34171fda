/*
 * Tests backup, restore, repair and transmission generation when the archive lives in a PostgreSQL
 * database of the test cluster instead of embedded table files. Most tests fill an embedded
 * archive with fillArchive and get a fresh server database from newDatabase, which runs "zolctl
 * server init" on it. Data then moves either through the library routines backUpArchive and
 * restoreArchive, with a ScriptedInteraction collecting the user's messages, or through the zolctl
 * program run by zolctl(). Archives are compared table by table with serverRows and embeddedRows.
 * initTestCase must run first to learn the socket folder, and cleanup drops every database a test
 * recorded in m_databases.
 */
#include "ArchiveFixture.h"
#include "TableRows.h"
#include "TestCluster.h"
#include "support/ScriptedInteraction.h"

#include "archive/ArchiveSettings.h"
#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "maintenance/ArchiveBackup.h"
#include "maintenance/ArchiveRestore.h"
#include "upgrade/UnattendedMigration.h"
#include "upgrade/UpgradeAtStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;
using namespace zol::test;

// Backup, restore and repair on a server archive, against the throwaway cluster of the fixture
// pg_cluster (pgcluster.sh): roles zoladmin (no password, for setting up) and zol (password
// "segreta").
class TestServerMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void backupFromServerRestoresEmbedded();
    void embeddedBackupRestoresIntoServer();
    void olderBackupUpgradedIntoServer();
    void refusedRestoreLeavesTheServer_data();
    void refusedRestoreLeavesTheServer();
    void commandsOnTheServer();
    void connectionFailureNamed_data();
    void connectionFailureNamed();

private:
    QString dsn(const QString& database, const QString& password = QStringLiteral("segreta")) const;
    ServerParams params(const QString& database, const QString& password = QStringLiteral("segreta")) const;
    QString newDatabase(); // laid out by "zolctl server init", owned by zol, dropped at cleanup
    bool admin(const QString& sql);
    // zolctl run in workDir (when given), with PGPASSFILE set to passFile (when given).
    int zolctl(const QStringList& args, QString* out = nullptr, QString* err = nullptr,
               const QString& workDir = QString(), const QString& passFile = QString());
    // Each table of Schema::tables() mapped by name to its serverRows, so comparing two results
    // compares the whole server archive.
    static QHash<QString, QStringList> serverArchive(ServerConnection& c);
    // An archive with rows in all ten tables (a deleted filing among them), made by the program's
    // own routines, then change run on it, and closed.
    static bool fillArchive(ArchiveFixture& a, const QString& change = QString());
    // "Ripristino dei dati" of zip into the server archive: the ten tables restored and the
    // program's closing words, with the restore's log in *log.
    static bool restoredIntoServer(const QString& zip, const ServerParams& server, QStringList* log);

    // Folder of the cluster's socket, read in initTestCase; it also stands for the server (%S) in
    // the expected messages.
    QString m_socketDir;
    // Holds zips, password files and scratch folders, and gives the path PGPASSFILE points to in
    // initTestCase.
    QTemporaryDir m_tmp;
    // A name is added right after CREATE DATABASE succeeds, before "server init", so a database
    // whose init failed is still dropped.
    QStringList m_databases;
};

// An empty data path together with &server sends the restore to the server; the observer's first
// callback appends each log line to *log.
bool TestServerMaintenance::restoredIntoServer(const QString& zip, const ServerParams& server, QStringList* log)
{
    ScriptedInteraction user;
    MaintenanceObserver o{[log](const QString& l) { *log << l; }, {}};
    int count = 0;
    const bool done = restoreArchive(QString(), zip, o, &count, &server);
    const QStringList told{QStringLiteral("Riristino archivio eseguito con successo.\nTotale files ripristinati: 10")};
    // Success needs all three: a true result, exactly 10 table files, and one message equal to
    // told; otherwise the warning gives the caller's failed QVERIFY its context.
    if (!done || count != 10 || user.texts() != told) {
        qWarning() << "restore into the server:" << done << count << user.texts();
        return false;
    }
    return true;
}

void TestServerMaintenance::initTestCase()
{
    // ZOL_PG_INFO names a file written by the fixture whose trimmed contents are the socket
    // folder; the socket check confirms a server listens on port 5432, the port every expected
    // message names.
    QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
    QVERIFY2(info.open(QIODevice::ReadOnly), "the fixture pg_cluster has not started the test cluster");
    m_socketDir = QString::fromUtf8(info.readAll()).trimmed();
    QVERIFY(QFile::exists(m_socketDir + QStringLiteral("/.s.PGSQL.5432")));
    // PGPASSFILE names a file in m_tmp that is never written and PGPASSWORD is removed, so a
    // password can only come from the DSN; zolctl children inherit this, which lets the "no
    // password" row of connectionFailureNamed reach its message.
    qputenv("PGPASSFILE", m_tmp.filePath(QStringLiteral("nessuno.pgpass")).toUtf8());
    qunsetenv("PGPASSWORD");
}

void TestServerMaintenance::cleanup()
{
    // WITH (FORCE) drops the database even if a session is still connected; the result is ignored,
    // so a failed drop only leaves the database behind.
    for (const QString& db : std::as_const(m_databases))
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    m_databases.clear();
}

QString TestServerMaintenance::dsn(const QString& database, const QString& password) const
{
    return clusterDsn(m_socketDir, database, password);
}

ServerParams TestServerMaintenance::params(const QString& database, const QString& password) const
{
    // On a parse failure this only warns and returns a default ServerParams, so the failure shows
    // up later, when the caller opens or restores with it.
    ServerParams p;
    QString error;
    if (!ServerParams::fromDsn(dsn(database, password), &p, &error))
        qWarning() << error;
    return p;
}

bool TestServerMaintenance::admin(const QString& sql)
{
    return clusterAdmin(m_socketDir, sql);
}

QString TestServerMaintenance::newDatabase()
{
    // n is shared by all tests of the run; with the process id it gives names such as
    // manut_4321_1, manut_4321_2, unique even if an earlier drop failed.
    static int n = 0;
    const QString name = QStringLiteral("manut_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    // Owned by zol so the role used by every DSN can lay out and fill its tables; an empty name on
    // any failure is what the tests check.
    if (!admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(name)))
        return {};
    m_databases << name;
    if (zolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(name)}) != 0)
        return {};
    return name;
}

int TestServerMaintenance::zolctl(const QStringList& args, QString* out, QString* err, const QString& workDir,
                                  const QString& passFile)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (!passFile.isEmpty()) {
        // The child gets the whole system environment with only PGPASSFILE replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSFILE", passFile);
        p.setProcessEnvironment(env);
    }
    // Nothing is ever asked: a question would find no one to answer it.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(ZOLCTL_PATH), args);
    // A process still running after 120 s gives -1, like a crash below, so callers testing for 0
    // or for a value above 0 fail either way.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    // The exit code counts only after a normal exit.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QHash<QString, QStringList> TestServerMaintenance::serverArchive(ServerConnection& c)
{
    QHash<QString, QStringList> all;
    for (const TableDef& t : Schema::tables())
        all.insert(t.name, serverRows(c, t));
    return all;
}

bool TestServerMaintenance::fillArchive(ArchiveFixture& a, const QString& change)
{
    // This is the filing 2007/12 that commandsOnTheServer later turns into a transmission file
    // with --anno 2007 --progressivo 12.
    const qlonglong filing = a.completeFiling(2007, 12, "45/2007");
    // MIN(ID_RICHIESTA) picks the first request of that filing to link the firm to.
    const QVariant request = a.scalar("SELECT MIN(ID_RICHIESTA) FROM RICHIESTE WHERE ID_DENUNCIA = ?", {filing});
    const qlonglong impresa = a.addImpresa("01234567897", "EDILIZIA D'ANNUNZIO & FIGLI S.R.L.");
    a.linkImpresa(request.toLongLong(), impresa, a.comune("H501"));
    // The last filing deleted: its key stays handed out.
    a.addFiling(2008, 1);
    // The deleted filing leaves DENUNCE with 2 rows while its key stays counted in
    // sqlite_sequence, which the tests check alongside the rows.
    const qlonglong gone = a.addFiling(2008, 2);
    a.exec("DELETE FROM DENUNCE WHERE ID_DENUNCIA = ?", {gone});
    const qlonglong person = a.addPerson("PERRÒ", "NICOLÒ", "M", QDate(1950, 12, 31), "Z404");
    // The text mixes backslash, tab, newline, carriage return, semicolon and non-ASCII characters,
    // and AZ_COMUNE gets an empty string rather than NULL; every comparison after a round trip
    // then covers them.
    a.exec("UPDATE RICHIEDENTI SET PERS_CNASCITA = ?, AZ_COMUNE = '' WHERE ID_RICHIEDENTE = ?",
           {QStringLiteral("A\\B\tC\nD\rE \\N;«€»"), person});
    a.exec("INSERT INTO COMUNI (CODICE, NOME, PROV, CAP) VALUES ('M999', 'BORGO NUOVO', 'TN', '38099')");
    // Each of the ten tables must hold at least one row, so no later comparison passes on two
    // empty tables.
    for (const TableDef& t : Schema::tables())
        if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).toInt() == 0)
            return false;
    // change runs after the row check, so a test's change (an over-long name) cannot make it fail;
    // a negative exec result counts as failure.
    if (!change.isEmpty() && a.exec(change) < 0)
        return false;
    QString error;
    // The settings are written before the archive is closed; commandsOnTheServer copies this file
    // as the clerk's ZOL.INI.
    if (!writeSettingsFile(a.dm().settingsFile(), a.dm().EnteSettings, &error))
        return false;
    // Closed here so the table files can be zipped or opened by other connections.
    a.dm().DataModuleDestroy();
    return true;
}

void TestServerMaintenance::backupFromServerRestoresEmbedded()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    QString out, err;
    // "server importa" loads the folder's tables into the new database.
    QCOMPARE(zolctl({"server", "importa", a.folder().path(), dsn(db)}, &out, &err), 0);

    // "Salvataggio dei dati" on the server archive: the same zip of table files.
    const QString zip = m_tmp.filePath("dal_server.zip");
    const ServerParams server = params(db);
    {
        ScriptedInteraction user;
        int count = 0;
        // An empty data path with &server makes the backup read the server; count 10 means one
        // file per table.
        QVERIFY(backUpArchive(QString(), QDir::toNativeSeparators(zip), {}, &count, &server));
        QCOMPARE(count, 10);
        QCOMPARE(user.texts(), QStringList{QStringLiteral("Salvataggio archivio eseguito con successo.\n"
                                                          "Totale files archiviati: 10\n\n"
                                                          "Archivio di salvataggio scaricato in:\n%1")
                                               .arg(QDir::toNativeSeparators(zip))});
    }
    // Restored into an embedded archive as any backup: every row as it was, key counters too.
    TestFolder b;
    QVERIFY(b.isValid());
    {
        ScriptedInteraction user;
        QVERIFY(restoreArchive(b.dataPath(), zip, {}));
        QCOMPARE(user.texts(), QStringList{QStringLiteral("Riristino archivio eseguito con successo.\n"
                                                          "Totale files ripristinati: 10")});
    }
    for (const TableDef& t : Schema::tables()) {
        // Row contents must match the original folder's files exactly.
        QCOMPARE(embeddedRows(b.dataPath(), t), embeddedRows(a.folder().dataPath(), t));
        Connection before, after;
        QVERIFY(before.open(a.folder().dataPath() + t.fileName(), false, true));
        QVERIFY(after.open(b.dataPath() + t.fileName(), false, true));
        const QString seq = QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?");
        // The autoincrement counters must match too, so the deleted filing's key survives the trip
        // through the server.
        QCOMPARE(after.scalar(seq, {t.name}).toLongLong(), before.scalar(seq, {t.name}).toLongLong());
        // Each restored file also carries the layout version its table defines.
        QCOMPARE(after.scalar("PRAGMA user_version").toInt(), t.userVersion());
    }
}

void TestServerMaintenance::embeddedBackupRestoresIntoServer()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    const QString zip = m_tmp.filePath("locale.zip");
    {
        ScriptedInteraction user;
        QVERIFY(backUpArchive(a.folder().dataPath(), QDir::toNativeSeparators(zip), {}));
    }
    Connection file;
    QVERIFY(file.open(a.folder().dataPath() + "DENUNCE.DAT", false, true));
    // handedOut includes the key of the deleted filing, which no row shows.
    const qlonglong handedOut = file.scalar("SELECT seq FROM sqlite_sequence WHERE name = 'DENUNCE'").toLongLong();

    // A server archive in use: its rows are replaced, none is kept.
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(c.open(params(db)));
    // Five server rows take keys 1 to 5, so both the server's counter and the file's are in play.
    for (int i = 0; i < 5; ++i)
        QVERIFY(c.exec("INSERT INTO DENUNCE (ANNO, PROGRESSIVO) VALUES (2020, 1)"));
    QVERIFY(c.exec("INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('VERDI')"));

    const ServerParams server = params(db);
    {
        QStringList log;
        QVERIFY(restoredIntoServer(zip, server, &log));
        // DENUNCE has 2 rows from fillArchive: filings 2007/12 and 2008/1, with 2008/2 deleted.
        QVERIFY2(log.contains(QStringLiteral("Tabella DENUNCE: 2 righe")), qPrintable(log.join('\n')));
    }
    for (const TableDef& t : Schema::tables())
        QCOMPARE(serverRows(c, t), embeddedRows(a.folder().dataPath(), t));
    // The next key comes above every key handed out: the server's own (5 filings) and the file's.
    const qlonglong next = c.scalar("INSERT INTO DENUNCE DEFAULT VALUES RETURNING ID_DENUNCIA").toLongLong();
    // With handedOut 3, for example, qMax gives 5 and the next key must be 6; the restore must
    // keep the larger counter.
    QCOMPARE(next, qMax<qlonglong>(handedOut, 5) + 1);
}

void TestServerMaintenance::olderBackupUpgradedIntoServer()
{
    // A backup made by an older version: its tables are upgraded on the way, as the program's
    // own start upgrades them, and the server takes the upgraded rows.
    const QString folder = m_tmp.filePath("vecchio");
    // An old-layout folder with 5 requests and 2 filings, made by zolctl; the 5 returns as
    // "Tabella RICHIESTE: 5 righe" below.
    QCOMPARE(zolctl({"init", folder, "--layout", "1.0", "--richieste", "5", "--denunce", "2"}), 0);
    const QString zip = m_tmp.filePath("vecchio.zip");
    {
        ScriptedInteraction user;
        // The backup is taken before any upgrade, so the zip keeps the old layout.
        QVERIFY(backUpArchive(folder + "/dati/", QDir::toNativeSeparators(zip), {}));
    }
    // What the program's start makes of the same tables.
    const QString upgraded = m_tmp.filePath("aggiornato");
    QVERIFY(QDir().mkpath(upgraded + "/dati"));
    // The copy is upgraded on its own and becomes the reference for what the server should hold.
    for (const QFileInfo& f : QDir(folder + "/dati").entryInfoList(QDir::Files))
        QVERIFY(QFile::copy(f.absoluteFilePath(), upgraded + "/dati/" + f.fileName()));
    {
        ScriptedInteraction user;
        Tdm dm(upgraded);
        // Unattended dialogs let the upgrade run without questions; an empty startError afterwards
        // means the start, upgrade included, succeeded.
        installUpgrade(dm, std::make_shared<UnattendedMigrationDialogs>(nullptr));
        dm.DataModuleCreate();
        QCOMPARE(dm.startError(), QString());
        dm.DataModuleDestroy();
    }

    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(c.open(params(db)));
    // A row already on the server, which the restore must replace.
    QVERIFY(c.exec("INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('VERDI')"));
    const ServerParams server = params(db);
    {
        QStringList log;
        QVERIFY(restoredIntoServer(zip, server, &log));
        QVERIFY2(log.contains(QStringLiteral("Il salvataggio è di una versione precedente del programma: le tabelle "
                                             "vengono aggiornate prima del caricamento sul server")),
                 qPrintable(log.join('\n')));
        QVERIFY2(log.contains(QStringLiteral("Tabella RICHIESTE: 5 righe")), qPrintable(log.join('\n')));
    }
    for (const TableDef& t : Schema::tables())
        QCOMPARE(serverRows(c, t), embeddedRows(upgraded + "/dati/", t));
    // CATASTO must hold rows after the upgrade, derived from the old requests, not only match the
    // reference.
    QVERIFY(c.scalar("SELECT COUNT(*) FROM CATASTO").toInt() > 0); // carried out of the old requests
}

void TestServerMaintenance::refusedRestoreLeavesTheServer_data()
{
    QTest::addColumn<QString>("change");  // on the embedded archive before its backup
    QTest::addColumn<QString>("leftOut"); // a table file left out of the zip
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason"); // %D: the database, %S: the socket folder

    // 'IMPRESA EDILE ' is 14 characters and the appended text 37, giving 51 against the server
    // column's 50; the restore must import nothing.
    QTest::newRow("text too wide for the server")
        << "UPDATE IMPRESE SET DENOMINAZIONE = 'IMPRESA EDILE ' || 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789X'"
        << QString() << "segreta"
        << "Dell'archivio, 1 valore non entra nelle colonne del server: nulla è stato importato nel database %D "
           "(Nella tabella IMPRESE, riga ID_IMPRESA = 1, colonna DENOMINAZIONE: il testo «IMPRESA EDILE "
           "ABCDEFGHIJKLMNOPQRSTUVWXYZ...» è lungo 51 caratteri, la colonna del server ne ammette 50.)";
    // Without CATASTO.DAT the backup is refused, since the server is restored only as a whole
    // archive.
    QTest::newRow("table missing from the backup")
        << QString() << "CATASTO.DAT" << "segreta"
        << "nel salvataggio manca la tabella CATASTO.DAT, e sul server si ripristina l'archivio intero";
    // The wrong password fails at the connection, before any table is touched.
    QTest::newRow("wrong password")
        << QString() << QString() << "sbagliata"
        << "collegamento con il database %D sul server %S:5432 (utente zol) non riuscito: Il server %S:5432 non ha "
           "accettato la password dell'utente zol (password errata o utente sconosciuto al server)";
}

void TestServerMaintenance::refusedRestoreLeavesTheServer()
{
    QFETCH(QString, change);
    QFETCH(QString, leftOut);
    QFETCH(QString, password);
    QFETCH(QString, reason);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a, change));
    // Only the file whose name follows the last '/' exactly is dropped, so no other table with a
    // similar name is lost.
    QStringList files = archiveTableFiles(a.folder().dataPath());
    if (!leftOut.isEmpty())
        files.removeIf([&](const QString& f) { return f.endsWith('/' + leftOut); });
    const QString zip = m_tmp.filePath("rifiutato.zip");
    QString error;
    // The zip is written directly so a table can be left out, which backUpArchive would not do.
    QVERIFY2(writeBackupZip(files, zip, {}, &error), qPrintable(error));

    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(c.open(params(db)));
    // The VERDI row makes before non-empty, so a partial wipe of the server would show in the
    // final comparison.
    QVERIFY(c.exec("INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('VERDI')"));
    const QHash<QString, QStringList> before = serverArchive(c);

    const ServerParams server = params(db, password);
    ScriptedInteraction user;
    QVERIFY(!restoreArchive(QString(), zip, {}, nullptr, &server));
    // %D and %S in reason become the database and socket folder; the message must also state that
    // the current archive was not changed.
    QCOMPARE(user.texts(),
             QStringList{QStringLiteral("Il ripristino dall'archivio %1 non è stato eseguito: %2.\n"
                                        "I dati dell'archivio corrente non sono stati modificati.")
                             .arg(QDir::toNativeSeparators(zip),
                                  QString(reason).replace("%D", db).replace("%S", m_socketDir))});
    // Every table must be exactly as before the refused restore.
    QCOMPARE(serverArchive(c), before);
}

// zolctl --server DSN: the current folder is the clerk's program folder (ZOL.INI for the Ente's
// data, Trasmissioni, Salvataggi); a folder whose ZOL.INI chooses the server works as it is.
void TestServerMaintenance::commandsOnTheServer()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(zolctl({"server", "importa", a.folder().path(), dsn(db)}, &out, &err), 0);
    QTemporaryDir clerk;
    // The clerk's folder gets the embedded archive's settings file as ZOL.INI, while the tables
    // come from --server.
    QVERIFY(QFile::copy(a.dm().settingsFile(), clerk.filePath("ZOL.INI")));

    // Repair: the notice, then each table counted and read.
    QCOMPARE(zolctl({"repair", "--server", dsn(db)}, &out, &err, clerk.path()), 0);
    QStringList expected{QStringLiteral("L'archivio è sul server PostgreSQL (il database %1 sul server %2:5432 "
                                        "(utente zol)), che custodisce da sé l'integrità delle sue tabelle: non c'è "
                                        "nulla da riparare.")
                             .arg(db, m_socketDir),
                         "Ogni tabella viene invece controllata, contandone e leggendone tutte le righe."};
    for (const TableDef& t : Schema::tables())
        expected << QStringLiteral("Tabella %1: Controllata, %2 righe lette.")
                        .arg(t.name)
                        .arg(embeddedRows(a.folder().dataPath(), t).size());
    // Empty lines are skipped, so the comparison is on the notice, the second line and one line
    // per table, in Schema order.
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(err, QString());

    // The transmission file from the server archive: the same bytes as from the folder's.
    const QStringList filing{"--anno", "2007", "--progressivo", "12"};
    // Generating from the server first marks the filing as sent in the server archive, which the
    // backup below then carries.
    QCOMPARE(zolctl(QStringList{"generate", "--server", dsn(db)} + filing, &out, &err, clerk.path()), 0);
    const QByteArray fromServer = a.readFile(clerk.filePath("Trasmissioni/ZOL_2007_12.txt"));
    QCOMPARE(zolctl(QStringList{"generate", a.folder().path()} + filing, &out, &err), 0);
    const QByteArray fromFolder = a.readFile(a.folder().path() + "Trasmissioni/ZOL_2007_12.txt");
    QVERIFY(fromFolder.size() > 100);
    // The file from the server must match the folder's byte for byte, and the size check rules out
    // two matching empty files.
    QCOMPARE(fromServer, fromFolder);

    // Backup without a file name: into the clerk's Salvataggi, restored by zolctl into a second
    // server archive with every row equal.
    QCOMPARE(zolctl({"backup", "--server", dsn(db)}, &out, &err, clerk.path()), 0);
    const QStringList backups = QDir(clerk.filePath("Salvataggi")).entryList({"ZOL_*.ZIP"}, QDir::Files);
    // Without a file name exactly one ZOL_*.ZIP must appear in the clerk's Salvataggi.
    QCOMPARE(backups.size(), 1);
    const QString zip = clerk.filePath("Salvataggi/" + backups.first());
    const QString second = newDatabase();
    QVERIFY(!second.isEmpty());
    QCOMPARE(zolctl({"restore", "--server", dsn(second), zip}, &out, &err, clerk.path()), 0);
    // (the transmission marked the filing as sent: the rows compared are the server's now)
    ServerConnection source, copy;
    QVERIFY(source.open(params(db)));
    QVERIFY(copy.open(params(second)));
    const QHash<QString, QStringList> rows = serverArchive(source);
    // A DENUNCE row ends with the transmission file's name, confirming the sent mark reached the
    // server.
    QVERIFY(rows.value("DENUNCE").first().endsWith("ZOL_2007_12.txt"));
    // The second database, restored from the zolctl backup, must equal the source in every table.
    QCOMPARE(serverArchive(copy), rows);

    // A program folder whose ZOL.INI chooses the server archive, the password in the password
    // file: backup reads the server, not the folder's own tables.
    TestFolder office;
    QVERIFY(office.isValid());
    ArchiveSettings settings;
    settings.engine = ArchiveSettings::Engine::PostgreSql;
    settings.server = m_socketDir;
    settings.database = second;
    settings.user = "zol";
    QString error;
    // ZOL.INI of the office folder chooses the PostgreSQL engine on the cluster's socket, database
    // second, user zol.
    QVERIFY2(writeArchiveSettingsFile(office.filePath("ZOL.INI"), settings, &error), qPrintable(error));
    const QString passFile = m_tmp.filePath("zol.pgpass");
    {
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Wildcards for host, port and database, so the line fits any connection as user zol.
        f.write("*:*:*:zol:segreta\n");
        f.close();
        // Owner-only permissions, since libpq ignores a password file that others can read.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString officeZip = m_tmp.filePath("ufficio.zip");
    // Only this zolctl run gets the password file; the backup must read the server named in
    // ZOL.INI, not the folder's own tables.
    QCOMPARE(zolctl({"backup", office.path(), officeZip}, &out, &err, QString(), passFile), 0);
    TestFolder restored;
    QVERIFY(restored.isValid());
    // The restore into a plain folder needs no password; its rows must equal those read from the
    // source database.
    QCOMPARE(zolctl({"restore", restored.path(), officeZip}, &out, &err), 0);
    for (const TableDef& t : Schema::tables())
        QCOMPARE(embeddedRows(restored.dataPath(), t), rows.value(t.name));
}

void TestServerMaintenance::connectionFailureNamed_data()
{
    QTest::addColumn<QStringList>("args"); // %DSN: the connection string
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("errLine"); // %D: the database, %S: the socket folder, %Z: the zip

    // %S and %P are filled in the test, %P with the PGPASSFILE set in initTestCase.
    const QString wrong = "Il server %S:5432 non ha accettato la password dell'utente zol (password errata o utente "
                          "sconosciuto al server)";
    const QString missing = "Il server %S:5432 chiede la password dell'utente zol, che non è nella stringa di "
                            "connessione né nel file delle password di PostgreSQL (%P)";
    QTest::newRow("backup, wrong password")
        << QStringList{"backup", "--server", "%DSN", "%Z"} << "sbagliata"
        << "Salvataggio archivio non riuscito: collegamento con il database %D sul server %S:5432 (utente zol) non "
           "riuscito: " + wrong + ".";
    QTest::newRow("backup, no password")
        << QStringList{"backup", "--server", "%DSN", "%Z"} << ""
        << "Salvataggio archivio non riuscito: collegamento con il database %D sul server %S:5432 (utente zol) non "
           "riuscito: " + missing + ".";
    QTest::newRow("repair, wrong password")
        << QStringList{"repair", "--server", "%DSN"} << "sbagliata"
        << "Collegamento con il database %D sul server %S:5432 (utente zol) non riuscito: " + wrong + ".";
    // verifica reports only the bare reason, without the prefixes the other commands add.
    QTest::newRow("verifica, wrong password")
        << QStringList{"verifica", "--server", "%DSN", "--anno", "2007", "--progressivo", "1"} << "sbagliata"
        << wrong + ".";
}

void TestServerMaintenance::connectionFailureNamed()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, errLine);
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    QTemporaryDir clerk;
    const QString zip = clerk.filePath("prova.zip");
    // Each argument gets the DSN with this row's password and the zip inside the clerk's temporary
    // folder.
    for (QString& arg : args)
        arg.replace("%DSN", dsn(db, password)).replace("%Z", zip);
    QString out, err;
    // A value above 0 means a normal exit with an error code; a timeout or crash gives -1 and
    // fails.
    QVERIFY(zolctl(args, &out, &err, clerk.path()) > 0);
    errLine.replace("%D", db).replace("%S", m_socketDir).replace("%P", qEnvironmentVariable("PGPASSFILE"));
    // The trailing newline makes the expected text match up to the end of a line of stderr.
    QVERIFY2(err.contains(errLine + '\n'), qPrintable(err));
    // Neither the right nor the wrong password may appear in what zolctl prints.
    QVERIFY(!err.contains("segreta") && !err.contains("sbagliata"));
    // A failed backup must leave no zip behind.
    QVERIFY(!QFileInfo::exists(zip));
}

// Runs the test class with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestServerMaintenance)
#include "tst_servermaintenance.moc"
