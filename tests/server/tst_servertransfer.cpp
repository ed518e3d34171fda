/*
 * Drives "zolctl server importa" and "server esporta" as a child process against databases on the
 * fixture's PostgreSQL cluster. Each test checks the exit code, the exact text on stdout and
 * stderr, and the rows left on both sides. newDatabase creates each database owned by zol,
 * optionally runs "server init" on it, and records its name so cleanup drops it after every test
 * function. Source archives come from ArchiveFixture filled by fillArchive, or from "zolctl init"
 * with an older layout; rows are compared with serverRows and embeddedRows. Some tests also call
 * ServerTransfer directly on an open connection, and two kill the child midway to show that
 * nothing partial remains.
 */
#include "ArchiveFixture.h"
#include "TableRows.h"
#include "TestCluster.h"

#include "archive/ArchiveSettings.h"
#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerTransfer.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/UpgradeAtStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;
using namespace zol::test;

// zolctl server importa / esporta against the throwaway cluster of the fixture pg_cluster
// (pgcluster.sh): roles zoladmin (no password, for setting up) and zol (password "segreta").
class TestServerTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void roundTrip();
    void importRefused_data();
    void importRefused();
    void olderArchiveUpgradedFirst();
    void keyCounterBeyondTheServer();
    void transferRefusesAnOlderLayout();
    void importSourceRefused_data();
    void importSourceRefused();
    void importKilledLeavesTheServerAsBefore();
    void connectionFailures_data();
    void connectionFailures();
    void usage_data();
    void usage();
    void exportTarget_data();
    void exportTarget();
    void exportKilledLeavesNoFolder();
    void exportFailingMidwayLeavesNothing();

private:
    QString dsn(const QString& database, const QString& password = QStringLiteral("segreta")) const;
    QString newDatabase(bool initialised); // owned by zol, dropped at cleanup
    bool admin(const QString& sql);
    bool openServer(const QString& database, ServerConnection* c);
    int zolctl(const QStringList& args, QString* out = nullptr, QString* err = nullptr);
    // Every row of a table, ordered by key, one line each with the values separated by '|' and
    // NULL as "<null>".
    // An archive with rows in all ten tables, made by the program's own routines.
    static bool fillArchive(ArchiveFixture& a);

    QString m_socketDir;
    // Holds the path that PGPASSFILE points at; the test never writes that file, so the client
    // library finds no stored password.
    QTemporaryDir m_tmp;
    // Filled by newDatabase; cleanup drops each name and clears the list after every test
    // function.
    QStringList m_databases;
};

void TestServerTransfer::initTestCase()
{
    QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
    QVERIFY2(info.open(QIODevice::ReadOnly), "the fixture pg_cluster has not started the test cluster");
    m_socketDir = QString::fromUtf8(info.readAll()).trimmed();
    // The socket file shows that a server listens on port 5432 in that folder, the port every DSN
    // here names.
    QVERIFY(QFile::exists(m_socketDir + QStringLiteral("/.s.PGSQL.5432")));
    // With no password file and PGPASSWORD unset, libpq has only the password written in the DSN,
    // so the wrong-password case really fails.
    qputenv("PGPASSFILE", m_tmp.filePath(QStringLiteral("nessuno.pgpass")).toUtf8());
    qunsetenv("PGPASSWORD");
}

void TestServerTransfer::cleanup()
{
    // QtTest runs cleanup after each test function, a failed one included, so databases left by a
    // failing function are dropped too.
    for (const QString& db : std::as_const(m_databases))
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    m_databases.clear();
}

QString TestServerTransfer::dsn(const QString& database, const QString& password) const
{
    return clusterDsn(m_socketDir, database, password);
}

bool TestServerTransfer::admin(const QString& sql)
{
    return clusterAdmin(m_socketDir, sql);
}

bool TestServerTransfer::openServer(const QString& database, ServerConnection* c)
{
    ServerParams params;
    QString error;
    // error is filled only by fromDsn, and the reason for a failed open is in errorText, so both
    // are logged.
    if (!ServerParams::fromDsn(dsn(database), &params, &error) || !c->open(params)) {
        qWarning() << error << c->errorText();
        return false;
    }
    return true;
}

QString TestServerTransfer::newDatabase(bool initialised)
{
    // The static counter and the process id together keep names unique: the second call in process
    // 4100 gives trasf_4100_2.
    static int n = 0;
    const QString name = QStringLiteral("trasf_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    if (!admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(name)))
        return {};
    // Recorded before init runs, so a database whose init fails is still dropped at cleanup; the
    // empty name returned then makes the caller's QVERIFY fail.
    m_databases << name;
    if (initialised && zolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(name)}) != 0)
        return {};
    return name;
}

int TestServerTransfer::zolctl(const QStringList& args, QString* out, QString* err)
{
    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), args);
    // A child that does not finish in two minutes returns -1, which no test expects as an exit
    // code.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    // A killed or crashed child also gives -1, so it cannot pass as a success with code 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Builds rows with the fixture's routines and returns false if any schema table is still empty. It
// then writes the settings file, which roundTrip's "generate" needs in the program folder.
bool TestServerTransfer::fillArchive(ArchiveFixture& a)
{
    const qlonglong filing = a.completeFiling(2007, 12, "45/2007");
    const QVariant request = a.scalar("SELECT MIN(ID_RICHIESTA) FROM RICHIESTE WHERE ID_DENUNCIA = ?", {filing});
    const qlonglong impresa = a.addImpresa("01234567897", "EDILIZIA D'ANNUNZIO & FIGLI S.R.L.");
    // The company is linked to the first request of the completed 2007 filing, in municipality
    // H501.
    a.linkImpresa(request.toLongLong(), impresa, a.comune("H501"));
    // The last filing deleted: its key stays handed out.
    a.addFiling(2008, 1);
    // Deleting the newest filing leaves the DENUNCE key counter above the largest key still
    // present; roundTrip checks that this counter crosses both transfers.
    const qlonglong gone = a.addFiling(2008, 2);
    a.exec("DELETE FROM DENUNCE WHERE ID_DENUNCIA = ?", {gone});
    const qlonglong person = a.addPerson("PERRÒ", "NICOLÒ", "M", QDate(1950, 12, 31), "Z404");
    // Characters that the server's bulk load escapes, and an empty text that is not NULL.
    a.exec("UPDATE RICHIEDENTI SET PERS_CNASCITA = ?, AZ_COMUNE = '' WHERE ID_RICHIEDENTE = ?",
           {QStringLiteral("A\\B\tC\nD\rE \\N;«€»"), person});
    // The archive's own municipality list, which replaces the one "server init" loaded.
    a.exec("INSERT INTO COMUNI (CODICE, NOME, PROV, CAP) VALUES ('M999', 'BORGO NUOVO', 'TN', '38099')");
    // Removes the municipality with the smallest ID apart from the three codes the rows use. The
    // archive's list then differs from the one init loaded by one added and one missing row, and
    // the count stays equal.
    a.exec("DELETE FROM COMUNI WHERE ID = (SELECT MIN(ID) FROM COMUNI WHERE CODICE NOT IN ('H501', 'F205', 'Z404'))");
    QString error;
    for (const TableDef& t : Schema::tables())
        if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).toInt() == 0)
            return false;
    return writeSettingsFile(a.dm().settingsFile(), a.dm().EnteSettings, &error);
}

// Imports a filled archive into a fresh database and compares every table, then exports it into a
// new folder. The transmission file generated from that folder must equal the one from the
// original. New keys must continue after every key handed out.
void TestServerTransfer::roundTrip()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    // Read while the fixture's connection is still open, before DataModuleDestroy closes it.
    const qlonglong largestFiling = a.scalar("SELECT MAX(ID_DENUNCIA) FROM DENUNCE").toLongLong();
    a.dm().DataModuleDestroy();
    const QString folder = a.folder().path();
    // The largest key each table has handed out, deleted rows included.
    QHash<QString, qlonglong> handedOut;
    for (const TableDef& t : Schema::tables()) {
        Connection file;
        // sqlite_sequence keeps the highest AUTOINCREMENT key ever given, deleted rows included;
        // this is the value both transfers must carry.
        QVERIFY(file.open(a.folder().dataPath() + t.fileName(), false, true));
        handedOut[t.name] = file.scalar("SELECT seq FROM sqlite_sequence WHERE name = ?", {t.name}).toLongLong();
    }
    // Strictly greater because the 2008/2 filing was deleted after taking its key.
    QVERIFY(handedOut["DENUNCE"] > largestFiling);

    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(zolctl({"server", "importa", folder, dsn(db)}, &out, &err), 0);
    QCOMPARE(err, QString());
    // Two filings remain after the deletion in fillArchive, and a single request exists.
    QVERIFY2(out.contains(QStringLiteral("Archivio importato in il database %1 sul server %2:5432 (utente zol):\n"
                                         "  DENUNCE                2 righe\n"
                                         "  RICHIESTE              1 riga\n")
                              .arg(db, m_socketDir)),
             qPrintable(out));
    // COMUNI has the installer's count because fillArchive added one municipality and deleted
    // another.
    QVERIFY2(
        out.contains(QStringLiteral("  COMUNI              %1 righe\n").arg(Installer::municipalityLines().size())),
        qPrintable(out));

    ServerConnection c;
    QVERIFY(openServer(db, &c));
    for (const TableDef& t : Schema::tables()) {
        QCOMPARE(serverRows(c, t), embeddedRows(a.folder().dataPath(), t));
        // The server's planner knows each table's size at once, not only when autovacuum comes round.
        QCOMPARE(c.scalar("SELECT reltuples::bigint FROM pg_class WHERE oid = $1::regclass", {t.name.toLower()}),
                 c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)));
    }

    // Back into a new program folder: the same rows, and the same transmission file.
    QTemporaryDir exported;
    const QString target = exported.filePath("zol");
    QCOMPARE(zolctl({"server", "esporta", dsn(db), target}, &out, &err), 0);
    QCOMPARE(err, QString());
    QVERIFY2(out.contains(QStringLiteral("Archivio esportato in %1:\n  DENUNCE                2 righe\n")
                              .arg(QDir::toNativeSeparators(target))),
             qPrintable(out));
    // After a successful export the staging folder beside the target must be gone.
    QVERIFY(!QFileInfo::exists(ServerTransfer::stagingFolderFor(target)));
    for (const TableDef& t : Schema::tables()) {
        QCOMPARE(embeddedRows(target + "/dati/", t), embeddedRows(a.folder().dataPath(), t));
        Connection file;
        QVERIFY(file.open(target + "/dati/" + t.fileName()));
        // Each exported file carries its table's user_version, as the program's own table
        // definition gives it.
        QCOMPARE(file.scalar("PRAGMA user_version").toInt(), t.userVersion());
    }
    // Both folders need the same settings, so that "generate" differs in nothing but the table
    // files it reads.
    QVERIFY(QFile::copy(a.dm().settingsFile(), target + "/ZOL.INI"));
    const QStringList generate{"--anno", "2007", "--progressivo", "12"};
    QCOMPARE(zolctl(QStringList{"generate", target} + generate, &out, &err), 0);
    const QByteArray fromExported = a.readFile(target + "/Trasmissioni/ZOL_2007_12.txt");
    QCOMPARE(zolctl(QStringList{"generate", folder} + generate, &out, &err), 0);
    const QByteArray fromOriginal = a.readFile(folder + "Trasmissioni/ZOL_2007_12.txt");
    // Requires real content, so two empty or missing results cannot compare equal.
    QVERIFY(fromOriginal.size() > 100);
    QCOMPARE(fromExported, fromOriginal);

    // Keys made afterwards come above every key handed out, on the server and in the new folder.
    for (const TableDef& t : Schema::tables()) {
        // If DENUNCE's counter read 3, the next key on the server is 4, and so is the next key in
        // the exported file; qMax lifts a counter below 1 to 1.
        const qlonglong newKey =
            c.scalar(QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(t.name, t.keyColumn))
                .toLongLong();
        QCOMPARE(newKey, qMax<qlonglong>(handedOut[t.name], 1) + 1);
        Connection file;
        QVERIFY(file.open(target + "/dati/" + t.fileName()));
        QVERIFY(file.exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.name)));
        // SQLite's AUTOINCREMENT gives the key after the stored counter, so this shows the export
        // wrote the counter as well as the rows.
        QCOMPARE(file.lastInsertRowid(), qMax<qlonglong>(handedOut[t.name], 1) + 1);
    }
}

// Each row spoils either the source archive or the server after init so that the import must
// refuse. errLines holds the exact stderr lines in order: first one line per bad value, then the
// summary.
void TestServerTransfer::importRefused_data()
{
    QTest::addColumn<QString>("sourceChange");     // on the embedded archive
    QTest::addColumn<QStringList>("serverChange"); // on the server archive after init
    QTest::addColumn<QStringList>("errLines");     // %D: the database

    // One row inserted after init is enough to make the server archive count as in use.
    QTest::newRow("server archive in use")
        << QString() << QStringList{"INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('VERDI')"}
        << QStringList{"Il database %D contiene già dei dati (tabelle RICHIEDENTI): un archivio si importa solo in un "
                       "archivio appena creato con «zolctl server init». Nulla è stato modificato."};
    // The concatenation gives 14 + 37 = 51 characters against a 50 character column; the message
    // quotes only the start of the text.
    QTest::newRow("text too wide")
        << "UPDATE IMPRESE SET DENOMINAZIONE = 'IMPRESA EDILE ' || 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789X'"
        << QStringList()
        << QStringList{"Nella tabella IMPRESE, riga ID_IMPRESA = 1, colonna DENOMINAZIONE: il testo «IMPRESA EDILE "
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ...» è lungo 51 caratteri, la colonna del server ne ammette 50.",
                       "Dell'archivio, 1 valore non entra nelle colonne del server: nulla è stato importato nel "
                       "database %D."};
    // Three bad values in one row are each reported, not just the first, and the summary counts
    // all three.
    QTest::newRow("number beyond SMALLINT, date that is not a date, text in a number")
        << "UPDATE RICHIESTE SET NUM_TRASM = 40000, DATA_FINE = '2007-02-30', PADRE = 'nove'" << QStringList()
        << QStringList{"Nella tabella RICHIESTE, riga ID_RICHIESTA = 1, colonna DATA_FINE: «2007-02-30» non è una "
                       "data (AAAA-MM-GG).",
                       "Nella tabella RICHIESTE, riga ID_RICHIESTA = 1, colonna NUM_TRASM: il numero 40000 è fuori "
                       "dall'intervallo della colonna SMALLINT del server (da -32768 a 32767).",
                       "Nella tabella RICHIESTE, riga ID_RICHIESTA = 1, colonna PADRE: «nove» non è un numero intero.",
                       "Dell'archivio, 3 valori non entrano nelle colonne del server: nulla è stato importato nel "
                       "database %D."};
    // X'00FF' stores an SQLite blob and char(0) a null character. 1.5 stays a real number even in
    // an integer column, so each needs its own message.
    QTest::newRow("binary, null character, fraction")
        << "UPDATE CATASTO SET FOGLIO = X'00FF', SEZIONE = 'A' || char(0) || 'B', ID_RICHIESTA = 1.5 "
           "WHERE ID_CATASTO = 1"
        << QStringList()
        << QStringList{"Nella tabella CATASTO, riga ID_CATASTO = 1, colonna ID_RICHIESTA: «1.5» non è un numero "
                       "intero.",
                       "Nella tabella CATASTO, riga ID_CATASTO = 1, colonna SEZIONE: il testo «A B» contiene un "
                       "carattere nullo.",
                       "Nella tabella CATASTO, riga ID_CATASTO = 1, colonna FOGLIO: contiene un valore binario di 2 "
                       "byte, non un testo.",
                       "Dell'archivio, 3 valori non entrano nelle colonne del server: nulla è stato importato nel "
                       "database %D."};
    // The trigger shortens DENOMINAZIONE to 8 characters as it is stored, so this row shows that
    // the import reads back and compares what the server kept.
    QTest::newRow("server that changes what it stores")
        << QString()
        << QStringList{"CREATE FUNCTION accorcia() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN NEW.DENOMINAZIONE := left(NEW.DENOMINAZIONE, 8); RETURN NEW; END $$",
                       "CREATE TRIGGER accorcia BEFORE INSERT ON IMPRESE FOR EACH ROW EXECUTE FUNCTION accorcia()"}
        << QStringList{"Nel database %D la tabella IMPRESE, riga ID_IMPRESA = 1, colonna DENOMINAZIONE, vale "
                       "«EDILIZIA» invece di «EDILIZIA D'ANNUNZIO & FIGLI S.R.L.». Nulla è stato importato."};
    // Without ZOL_VERSIONI the database is not taken for an archive at all, and a single line is
    // printed with no summary.
    QTest::newRow("database without the archive")
        << QString() << QStringList{"DROP TABLE ZOL_VERSIONI"}
        << QStringList{"Il database %D non contiene l'archivio del programma (manca la tabella ZOL_VERSIONI): va "
                       "preparato con «zolctl server init»."};
}

void TestServerTransfer::importRefused()
{
    QFETCH(QString, sourceChange);
    QFETCH(QStringList, serverChange);
    QFETCH(QStringList, errLines);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    if (!sourceChange.isEmpty())
        QVERIFY2(a.exec(sourceChange) >= 0, qPrintable(a.errorString()));
    a.dm().DataModuleDestroy();
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    for (const QString& sql : serverChange)
        QVERIFY2(c.exec(sql), qPrintable(c.errorText()));
    QHash<QString, QStringList> before;
    for (const TableDef& t : Schema::tables())
        before[t.name] = serverRows(c, t);

    QString out, err;
    // A refusal exits with 1; stderr must be exactly the expected lines joined by newlines, plus a
    // final newline.
    QCOMPARE(zolctl({"server", "importa", a.folder().path(), dsn(db)}, &out, &err), 1);
    QCOMPARE(err, errLines.join('\n').replace("%D", db) + '\n');
    QVERIFY(!out.contains("Archivio importato"));
    // Every table still matches the snapshot taken before the import, so nothing was committed,
    // not even in part.
    for (const TableDef& t : Schema::tables())
        QCOMPARE(serverRows(c, t), before[t.name]); // nothing committed

    // The same refusals from inside the import's own transaction, past the check made before it.
    ServerTransfer transfer(c);
    QVERIFY(!transfer.importArchive(a.folder().dataPath()));
    QCOMPARE(transfer.problems() + QStringList{transfer.errorString()}, errLines.replaceInStrings("%D", db));
    for (const TableDef& t : Schema::tables())
        QCOMPARE(serverRows(c, t), before[t.name]);
}

namespace {

// The migration's windows answered as zolctl answers them: a name it cannot resolve is left
// without a municipality.
class AnswerNothing : public MigrationDialogs
{
public:
    void showNotice() override {}
    qlonglong chooseComune(const QString&, const QList<Comune>&) override { return 0; }
};

// Every file of a folder with its bytes.
QMap<QString, QByteArray> folderBytes(const QString& path)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(f.absoluteFilePath());
        // A file that cannot be opened still gets an entry, with marker bytes, so the comparison
        // notices it.
        files[f.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

} // namespace

// Makes a layout 1.0 folder with 5 requests and 2 filings and upgrades a copy of its table files
// with the program's own start routine. It then imports the original folder, expecting the server
// rows to equal the upgraded copy. The original files and ZOL.INI must stay byte for byte as they
// were.
void TestServerTransfer::olderArchiveUpgradedFirst()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("zol");
    QCOMPARE(zolctl({"init", folder, "--layout", "1.0", "--richieste", "5", "--denunce", "2"}), 0);
    // The folder already set for the server: the archive is still read from its table files.
    ArchiveSettings server;
    server.engine = ArchiveSettings::Engine::PostgreSql;
    server.server = QStringLiteral("db-inesistente.invalid");
    server.database = QStringLiteral("zol");
    QString error;
    QVERIFY2(writeArchiveSettingsFile(folder + "/ZOL.INI", server, &error), qPrintable(error));
    // What the program's own start makes of the same archive.
    const QString upgraded = dir.filePath("aggiornato");
    QVERIFY(QDir().mkpath(upgraded + "/dati"));
    for (const QFileInfo& f : QDir(folder + "/dati").entryInfoList(QDir::Files))
        QVERIFY(QFile::copy(f.absoluteFilePath(), upgraded + "/dati/" + f.fileName()));
    {
        // The block ends the Tdm before zolctl runs, so the reference copy is no longer open.
        QuietInteraction quiet;
        InteractionGuard guard(&quiet);
        Tdm dm(upgraded);
        installUpgrade(dm, std::make_shared<AnswerNothing>());
        dm.DataModuleCreate();
        QCOMPARE(dm.startError(), QString());
        dm.DataModuleDestroy();
    }
    // Snapshots are taken after the reference copy is made and before the import, which must not
    // touch the folder.
    const QMap<QString, QByteArray> before = folderBytes(folder + "/dati");
    const QByteArray settingsBefore = folderBytes(folder).value("ZOL.INI");

    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(zolctl({"server", "importa", folder, dsn(db)}, &out, &err), 0);
    QVERIFY2(out.contains("  RICHIESTE              5 righe\n"), qPrintable(out + err));
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    for (const TableDef& t : Schema::tables())
        QCOMPARE(serverRows(c, t), embeddedRows(upgraded + "/dati/", t));
    QVERIFY(c.scalar("SELECT COUNT(*) FROM CATASTO").toInt() > 0); // carried out of the old requests
    // The program folder is left exactly as it was.
    QCOMPARE(folderBytes(folder + "/dati"), before);
    QCOMPARE(folderBytes(folder).value("ZOL.INI"), settingsBefore);
}

void TestServerTransfer::keyCounterBeyondTheServer()
{
    // A counter the server's INTEGER key cannot reach is named like a value that does not fit.
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QCOMPARE(zolctl({"init", folder}), 0);
    {
        Connection file;
        QVERIFY(file.open(folder + "dati/IMPRESE.DAT"));
        QVERIFY(file.exec("INSERT INTO IMPRESE (DENOMINAZIONE) VALUES ('EDILE')"));
        // 5000000000 is above 2147483647, the largest server INTEGER. The row's own key stays
        // small, so only the counter can fail.
        QVERIFY(file.exec("UPDATE sqlite_sequence SET seq = 5000000000 WHERE name = 'IMPRESE'"));
    }
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QString out, err;
    QCOMPARE(zolctl({"server", "importa", folder, dsn(db)}, &out, &err), 1);
    QCOMPARE(err, QStringLiteral("Nella tabella IMPRESE il contatore delle chiavi ID_IMPRESA vale 5000000000, oltre il "
                                 "massimo della colonna del server (2147483647).\n"
                                 "Dell'archivio, 1 valore non entra nelle colonne del server: nulla è stato importato "
                                 "nel database %1.\n")
                      .arg(db));
    QVERIFY(out.contains("Tabella IMPRESE: 1 valore non entra nelle colonne del server\n"));
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    // The refusal leaves IMPRESE empty on the server.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IMPRESE").toInt(), 0);
}

void TestServerTransfer::transferRefusesAnOlderLayout()
{
    // The transfer itself takes only the current layout: zolctl upgrades a copy first.
    QTemporaryDir dir;
    QString error;
    QVERIFY2(Installer::createProgramFolder(dir.path(), &error), qPrintable(error));
    {
        Connection file;
        QVERIFY(file.open(dir.filePath("dati/DENUNCE.DAT")));
        // The refusal below reads 65536 as version 1.0, just as importSourceRefused's 3 * 65536 is
        // reported as 3.0.
        QVERIFY(file.exec("PRAGMA user_version = 65536"));
    }
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    ServerTransfer transfer(c);
    QVERIFY(!transfer.importArchive(dir.filePath("dati")));
    QCOMPARE(transfer.errorString(), QStringLiteral("La tabella DENUNCE dell'archivio è della versione 1.0, il "
                                                    "programma usa la 1.1: l'archivio va prima aggiornato."));
    // COMUNI still holds the list loaded by init, so the refusal came before any change.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM COMUNI").toInt(), int(Installer::municipalityLines().size()));
}

void TestServerTransfer::importSourceRefused_data()
{
    QTest::addColumn<QString>("source"); // what the program folder holds
    QTest::addColumn<QString>("err");    // %F: the program folder
    QTest::newRow("no archive") << "empty"
                                << "L'archivio in %F non può essere importato: La cartella dei dati %Fdati/ non "
                                   "esiste.\n";
    QTest::newRow("newer layout")
        << "newer"
        << "L'archivio è stato creato da una versione più recente del programma (tabella MDPROF, versione 3.0): "
           "aggiornare il programma.\n"
           "L'archivio in %F non può essere importato: L'archivio è stato creato da una versione più recente del "
           "programma (tabella MDPROF, versione 3.0): aggiornare il programma.\n";
    QTest::newRow("table file that is no table")
        << "damaged"
        << "L'archivio in %F non può essere importato: La tabella CATASTO non è disponibile: il file CATASTO.DAT è "
           "danneggiato e non è stato possibile ripararlo (il file non contiene una tabella leggibile)\n";
}

void TestServerTransfer::importSourceRefused()
{
    QFETCH(QString, source);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // "empty" runs no init, so the temporary folder exists but holds no data folder.
    if (source != "empty")
        QCOMPARE(zolctl({"init", folder}), 0);
    if (source == "newer") {
        Connection file;
        QVERIFY(file.open(folder + "dati/MDPROF.DAT"));
        QVERIFY(file.exec(QStringLiteral("PRAGMA user_version = %1").arg(3 * 65536)));
    } else if (source == "damaged") {
        QFile file(folder + "dati/CATASTO.DAT");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8192 bytes of 'x' replace the table file, leaving no readable table in it.
        file.write(QByteArray(8192, 'x'));
    }
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QString out, error;
    QCOMPARE(zolctl({"server", "importa", folder, dsn(db)}, &out, &error), 1);
    // Only the end of stderr is checked, with the folder in native separators.
    QVERIFY2(error.endsWith(QString(err).replace("%F", QDir::toNativeSeparators(folder))), qPrintable(error));
    if (source == "empty") // nothing made in the folder
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    // COMUNI still holds init's list, so the server was not touched.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM COMUNI").toInt(), int(Installer::municipalityLines().size()));
}

// 3000 requests give the import enough work that it is still running when the RICHIESTE progress
// line appears and the child is killed.
void TestServerTransfer::importKilledLeavesTheServerAsBefore()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("zol");
    QCOMPARE(zolctl({"init", folder, "--layout", "1.0", "--richieste", "3000", "--denunce", "3"}), 0);
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    const QStringList comuni = serverRows(c, *Schema::table("COMUNI"));

    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), {"server", "importa", folder, dsn(db)});
    QByteArray seen;
    // Stops when the RICHIESTE line shows up, or when a minute passes with no output.
    while (!seen.contains("Tabella RICHIESTE") && p.waitForReadyRead(60000))
        seen += p.readAllStandardOutput();
    QVERIFY2(seen.contains("Tabella RICHIESTE"), seen.constData());
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    // The server ends the killed transaction when the connection drops.
    QCOMPARE(serverRows(c, *Schema::table("DENUNCE")), QStringList());
    QCOMPARE(serverRows(c, *Schema::table("COMUNI")), comuni);

    QString out, err;
    // A second import into the same database succeeds, so the killed run left nothing that counts
    // as data.
    QCOMPARE(zolctl({"server", "importa", folder, dsn(db)}, &out, &err), 0);
    QVERIFY2(out.contains("  RICHIESTE           3000 righe\n"), qPrintable(out + err));
}

void TestServerTransfer::connectionFailures_data()
{
    QTest::addColumn<QString>("dsn"); // %S: the socket folder, %E: a folder without a server
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << "host=%S port=5432 dbname=%D user=zol password=sbagliata"
                                    << "Il server %S:5432 non ha accettato la password dell'utente zol (password "
                                       "errata o utente sconosciuto al server).";
    QTest::newRow("missing database") << "host=%S port=5432 dbname=manca_db user=zol password=segreta"
                                      << "Il database manca_db non esiste sul server %S:5432.";
    // %E is an empty temporary folder given as the host, so no server socket exists there.
    QTest::newRow("unreachable") << "host=%E port=5432 dbname=%D user=zol password=segreta"
                                 << "Il server dell'archivio %E:5432 non è raggiungibile.\n";
}

void TestServerTransfer::connectionFailures()
{
    QFETCH(QString, dsn);
    QFETCH(QString, reason);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY(fillArchive(a));
    a.dm().DataModuleDestroy();
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QTemporaryDir empty;
    const auto fill = [&](QString s) {
        return s.replace("%S", m_socketDir).replace("%E", empty.path()).replace("%D", db);
    };
    const QString before = QString::number(QFileInfo(a.folder().dataPath() + "DENUNCE.DAT").size());

    QString out, err;
    QCOMPARE(zolctl({"server", "importa", a.folder().path(), fill(dsn)}, &out, &err), 1);
    // Only the start is checked; the expected reason opens the message.
    QVERIFY2(err.startsWith("Impossibile collegarsi al server: " + fill(reason)), qPrintable(err));
    // The DSN's password must not be echoed in the error.
    QVERIFY(!err.contains("segreta"));
    QCOMPARE(out, QString());
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    // The failed import left the requests table empty.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM RICHIESTE").toInt(), 0);

    QTemporaryDir exported;
    const QString target = exported.filePath("zol");
    QCOMPARE(zolctl({"server", "esporta", fill(dsn), target}, &out, &err), 1);
    QVERIFY2(err.startsWith("Impossibile collegarsi al server: " + fill(reason)), qPrintable(err));
    // The failed export creates neither the target nor anything beside it.
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(exported.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestServerTransfer::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    // A missing or unknown verb prints all three forms; a known verb with the wrong number of
    // arguments prints only its own form.
    const QString all = "uso: zolctl server init DSN\n"
                        "     zolctl server importa CARTELLA DSN\n"
                        "     zolctl server esporta DSN CARTELLA\n";
    QTest::newRow("no verb") << QStringList{"server"} << all;
    QTest::newRow("unknown verb") << QStringList{"server", "copia", "a", "b"} << all;
    QTest::newRow("importa without the server")
        << QStringList{"server", "importa", "zol"} << "uso: zolctl server importa CARTELLA DSN\n";
    QTest::newRow("esporta with too much") << QStringList{"server", "esporta", "dbname=zol", "zol", "altro"}
                                           << "uso: zolctl server esporta DSN CARTELLA\n";
}

void TestServerTransfer::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    QString out, error;
    // Wrong usage exits with 2 and prints nothing on stdout.
    QCOMPARE(zolctl(args, &out, &error), 2);
    QCOMPARE(error, err);
    QCOMPARE(out, QString());
}

void TestServerTransfer::exportTarget_data()
{
    QTest::addColumn<QStringList>("files"); // made first, under the test's folder; a name ending in / is a folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");       // %T: the target, %S: the staging folder beside it
    QTest::addColumn<QStringList>("after"); // what the test's folder holds afterwards

    QTest::newRow("new folder") << QStringList() << 0 << QString() << QStringList{"zol"};
    QTest::newRow("empty folder") << QStringList{"zol/"} << 0 << QString() << QStringList{"zol"};
    QTest::newRow("folder in use") << QStringList{"zol/appunti.txt"} << 1
                                   << "La cartella %T non è vuota: l'archivio del server si esporta solo in una "
                                      "cartella nuova o vuota.\n"
                                   << QStringList{"zol"};
    QTest::newRow("a file in place of the folder") << QStringList{"zol"} << 1 << "%T esiste già e non è una cartella.\n"
                                                   << QStringList{"zol"};
    // A staging folder holding the .zol-esporta marker counts as a killed export's leftover: it is
    // cleared, and the export succeeds.
    QTest::newRow("leftover of a killed export")
        << QStringList{"zol.tmp-esporta/.zol-esporta", "zol.tmp-esporta/zol/dati/DENUNCE.DAT"} << 0 << QString()
        << QStringList{"zol"};
    // Without the marker the staging folder is left in place and the export stops, so the listing
    // shows it and no target.
    QTest::newRow("somebody else's folder beside")
        << QStringList{"zol.tmp-esporta/lettera.txt"} << 1
        << "La cartella %S esiste già e non è stata lasciata da un'esportazione interrotta: spostarla o eliminarla.\n"
        << QStringList{"zol.tmp-esporta"};
}

void TestServerTransfer::exportTarget()
{
    QFETCH(QStringList, files);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, after);
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QTemporaryDir dir;
    for (const QString& f : files) {
        if (f.endsWith('/')) {
            QVERIFY(QDir().mkpath(dir.filePath(f)));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(f)).path()));
        QFile file(dir.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each such file holds the 12 bytes checked in the failure branch below.
        file.write("non toccare\n");
    }
    const QString target = dir.filePath("zol");
    QString out, error;
    QCOMPARE(zolctl({"server", "esporta", dsn(db), target}, &out, &error), exitCode);
    QCOMPARE(error, QString(err)
                        .replace("%T", QDir::toNativeSeparators(target))
                        .replace("%S", QDir::toNativeSeparators(ServerTransfer::stagingFolderFor(target))));
    // Only the entries directly in the test's folder are listed, hidden ones included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), after);
    if (exitCode == 0) {
        QCOMPARE(embeddedRows(target + "/dati/", *Schema::table("COMUNI")).size(),
                 Installer::municipalityLines().size());
        QVERIFY(QFileInfo(target + "/Manuale/Manuale.pdf").isFile());
    } else {
        for (const QString& f : files)
            if (!f.endsWith('/'))
                QCOMPARE(QFile(dir.filePath(f)).size(), qint64(12)); // left as it was
    }
}

// Kills an export of a database that only "server init" has filled while it reports RICHIESTE. The
// target must not exist afterwards, and a second run must succeed leaving nothing but the target.
void TestServerTransfer::exportKilledLeavesNoFolder()
{
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    QTemporaryDir dir;
    const QString target = dir.filePath("zol");
    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), {"server", "esporta", dsn(db), target});
    QByteArray seen;
    while (!seen.contains("Tabella RICHIESTE") && p.waitForReadyRead(30000))
        seen += p.readAllStandardOutput();
    QVERIFY2(seen.contains("Tabella RICHIESTE"), seen.constData());
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(!QFileInfo::exists(target));
    // The next run clears what the killed one left and makes the folder.
    QString out, err;
    QCOMPARE(zolctl({"server", "esporta", dsn(db), target}, &out, &err), 0);
    // Only "zol" remains, so the second run also removed the staging folder left by the killed
    // one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"zol"});
}

void TestServerTransfer::exportFailingMidwayLeavesNothing()
{
    // The ninth table cannot be read: eight table files are written by then.
    const QString db = newDatabase(true);
    QVERIFY(!db.isEmpty());
    ServerConnection c;
    QVERIFY(openServer(db, &c));
    // Dropping a column makes reading MDIMPR fail on the server.
    QVERIFY(c.exec("ALTER TABLE MDIMPR DROP COLUMN ID_COMUNE"));
    QTemporaryDir dir;
    const QString target = dir.filePath("zol");
    QString out, err;
    QCOMPARE(zolctl({"server", "esporta", dsn(db), target}, &out, &err), 1);
    QVERIFY2(err.startsWith(QStringLiteral("Impossibile leggere la tabella MDIMPR dal database %1: Errore del server "
                                           "dell'archivio: ")
                                .arg(db)),
             qPrintable(err));
    // MDPROF was already reported, so earlier tables had been written when the failure came.
    QVERIFY(out.contains("Tabella MDPROF: 0 righe\n"));
    // Even so, the test's folder ends empty: neither the target nor the staging folder remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestServerTransfer)
#include "tst_servertransfer.moc"
