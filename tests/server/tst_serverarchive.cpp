/*
 * Exercises the server archive against a running PostgreSQL test cluster. It covers opening a
 * connection, how failures are classified and worded, parsing keyword strings, URIs and ZOL.INI
 * settings, statement timeouts and lost sessions, and creating and checking the table layout both
 * through the zolctl program and through ServerSchema directly. initTestCase reads the cluster's
 * socket folder and points PGPASSFILE at a file no test writes. Tests that need a database get one
 * from newDatabase, which creates it through the zoladmin role and records its name. cleanup drops
 * every recorded database and resets PGPASSFILE, so each test starts from the same environment.
 */
#include "archive/ArchiveSettings.h"
#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;

// The tests run against the throwaway cluster of the fixture pg_cluster (pgcluster.sh): roles
// zoladmin (no password, for setting up) and zol (password "segreta").
class TestServerArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void connectionFailures_data();
    void connectionFailures();
    void passwordFromThePasswordFile();
    void uriAndSettings();
    void badConnectionString();
    void statementTimeout();
    void connectionLost();
    void initThenSecondInitRefused();
    void initOnBadConnectionCreatesNothing();
    void initFailingMidwayLeavesNothing();
    void municipalitiesAsInTheEmbeddedArchive();
    void keysComeFromTheServer();
    void layoutOfAnotherVersion();

private:
    // Appends the password only when it is not empty. Passing an empty string therefore leaves
    // libpq to find the password elsewhere, such as in the password file.
    QString dsn(const QString& database, const QString& password = QStringLiteral("segreta")) const;
    QString newDatabase(); // an empty database owned by zol, dropped at cleanup
    bool admin(const QString& sql);
    // Returns the program's exit code. It returns -1 when the program does not finish within two
    // minutes or ends abnormally, so a crash never matches the 0 or 1 the tests expect.
    int runZolctl(const QStringList& args, QString* out, QString* err);

    // Folder holding the cluster's Unix socket. It is used as the host in every connection string,
    // so libpq connects through the socket rather than over TCP.
    QString m_socketDir;
    // Kept for the whole test case so that the password files written into it outlive each test.
    QTemporaryDir m_tmp;
    // Databases created during the current test. Each is dropped in cleanup.
    QStringList m_databases;
    // Path that PGPASSFILE is reset to after every test. It lies inside m_tmp.
    QByteArray m_passFile;
};

void TestServerArchive::initTestCase()
{
    // The fixture writes the socket folder into the file that this variable names.
    QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
    QVERIFY2(info.open(QIODevice::ReadOnly), "the fixture pg_cluster has not started the test cluster");
    m_socketDir = QString::fromUtf8(info.readAll()).trimmed();
    // Checking the socket for port 5432 here makes a wrong folder fail once, at the start, instead
    // of in every test.
    QVERIFY(QFile::exists(m_socketDir + QStringLiteral("/.s.PGSQL.5432")));
    // No password file of the machine's user may answer for the tests.
    m_passFile = m_tmp.filePath(QStringLiteral("nessuno.pgpass")).toUtf8();
    qputenv("PGPASSFILE", m_passFile);
    // libpq would take PGPASSWORD as the password, which would hide the "no password anywhere"
    // case and the password-file cases.
    qunsetenv("PGPASSWORD");
}

void TestServerArchive::cleanup()
{
    // WITH (FORCE) ends any session still attached to the database, so the drop does not fail on
    // it. A failed drop only warns, through admin, and does not fail the test.
    for (const QString& db : std::as_const(m_databases))
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    m_databases.clear();
    // Some tests point PGPASSFILE at their own file. Resetting it here keeps later tests from
    // reading that file.
    qputenv("PGPASSFILE", m_passFile);
}

QString TestServerArchive::dsn(const QString& database, const QString& password) const
{
    // For example, dsn("prova_1_1") gives "host=<socket folder> port=5432 dbname=prova_1_1
    // user=zol password=segreta".
    QString s = QStringLiteral("host=%1 port=5432 dbname=%2 user=zol").arg(m_socketDir, database);
    if (!password.isEmpty())
        s += QStringLiteral(" password=") + password;
    return s;
}

bool TestServerArchive::admin(const QString& sql)
{
    // Connects as zoladmin to the postgres database, because PostgreSQL does not let a session
    // create or drop the database it is connected to. No password is set, matching the fixture's
    // role.
    ServerParams p;
    p.set(QStringLiteral("host"), m_socketDir);
    p.set(QStringLiteral("dbname"), QStringLiteral("postgres"));
    p.set(QStringLiteral("user"), QStringLiteral("zoladmin"));
    ServerConnection c;
    if (!c.open(p)) {
        qWarning() << c.errorText();
        return false;
    }
    // Failures are reported as warnings and a false result; callers decide whether that fails the
    // test.
    if (!c.exec(sql)) {
        qWarning() << c.errorText();
        return false;
    }
    return true;
}

QString TestServerArchive::newDatabase()
{
    // The static counter together with the process id keeps names unique within a run and across
    // concurrent runs, for example prova_4242_1 and then prova_4242_2.
    static int n = 0;
    const QString name = QStringLiteral("prova_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    // An empty name signals failure; every caller checks it with QVERIFY(!db.isEmpty()).
    if (!admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(name)))
        return {};
    // A name is recorded only after the database exists, so cleanup drops only real databases.
    m_databases << name;
    return name;
}

int TestServerArchive::runZolctl(const QStringList& args, QString* out, QString* err)
{
    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), args);
    // Two minutes leaves room for init, which loads several thousand municipalities. On a timeout,
    // out and err are left as they were.
    if (!p.waitForFinished(120000))
        return -1;
    *out = QString::fromUtf8(p.readAllStandardOutput());
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestServerArchive::connectionFailures_data()
{
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message"); // the start of the message; %S is the socket folder

    // %E becomes an empty temporary folder, where libpq finds no socket, so the server counts as
    // unreachable.
    QTest::newRow("no server on that socket")
        << QStringLiteral("host=%E port=5432 dbname=zol user=zol password=segreta") << int(ServerFailure::Unreachable)
        << QStringLiteral("Il server dell'archivio %E:5432 non è raggiungibile.\n");
    // Nothing is expected to listen on port 1 of the loopback address, which gives the same
    // Unreachable failure over TCP.
    QTest::newRow("no server on that port")
        << QStringLiteral("host=127.0.0.1 port=1 dbname=zol user=zol password=segreta") << int(ServerFailure::Unreachable)
        << QStringLiteral("Il server dell'archivio 127.0.0.1:1 non è raggiungibile.\n");
    // A wrong password and an unknown user produce the same failure and the same wording; the
    // message names the user given.
    QTest::newRow("wrong password")
        << QStringLiteral("host=%S port=5432 dbname=postgres user=zol password=sbagliata")
        << int(ServerFailure::WrongPassword)
        << QStringLiteral("Il server %S:5432 non ha accettato la password dell'utente zol (password errata o utente "
                          "sconosciuto al server).");
    QTest::newRow("unknown user")
        << QStringLiteral("host=%S port=5432 dbname=postgres user=nessuno password=segreta")
        << int(ServerFailure::WrongPassword)
        << QStringLiteral("Il server %S:5432 non ha accettato la password dell'utente nessuno (password errata o "
                          "utente sconosciuto al server).");
    QTest::newRow("missing database")
        << QStringLiteral("host=%S port=5432 dbname=archivio_inesistente user=zol password=segreta")
        << int(ServerFailure::DatabaseMissing)
        << QStringLiteral("Il database archivio_inesistente non esiste sul server %S:5432.");
    // With no password key, and PGPASSFILE pointing at a file nobody writes, libpq has nothing to
    // send. The message names that file in place of %P.
    QTest::newRow("no password anywhere")
        << QStringLiteral("host=%S port=5432 dbname=postgres user=zol") << int(ServerFailure::PasswordMissing)
        << QStringLiteral("Il server %S:5432 chiede la password dell'utente zol, che non è nella stringa di "
                          "connessione né nel file delle password di PostgreSQL (%P).");
}

void TestServerArchive::connectionFailures()
{
    QFETCH(QString, dsn);
    QFETCH(int, failure);
    QFETCH(QString, message);
    // The folder lives until the test ends, so the %E path stays empty while the connection is
    // attempted.
    QTemporaryDir empty; // a folder where no server has its socket
    // The same substitution is applied to the connection string and to the expected message, so
    // the two stay in step.
    const auto fill = [&](QString s) {
        return s.replace(QLatin1String("%S"), m_socketDir)
            .replace(QLatin1String("%E"), empty.path())
            .replace(QLatin1String("%P"), QString::fromUtf8(m_passFile));
    };
    ServerParams params;
    QString error;
    // Every row's string must parse, so a failure here can only come from parsing, never from
    // connecting.
    QVERIFY2(ServerParams::fromDsn(fill(dsn), &params, &error), qPrintable(error));
    ServerConnection c;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!c.open(params));
    QVERIFY(!c.isOpen());
    QCOMPARE(int(c.failure()), failure);
    // Only the start of the text is compared; whatever the server adds after it is not checked.
    QVERIFY2(c.errorText().startsWith(fill(message)), qPrintable(c.errorText()));
    // The password given in the connection string must never appear in the error text.
    QVERIFY(!c.errorText().contains(QLatin1String("segreta")));
    // Each failure must be reported within 10 seconds, so none of them may wait out a long connect
    // timeout.
    QVERIFY(timer.elapsed() < 10000);
}

void TestServerArchive::passwordFromThePasswordFile()
{
    const QString file = m_tmp.filePath(QStringLiteral("ufficio.pgpass"));
    const auto writePassFile = [&](const QByteArray& password) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The wildcards match any host, port and database for user zol, so the file answers
        // wherever the test connects.
        f.write("# host:port:database:user:password\n*:*:*:zol:" + password + "\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // libpq ignores a file others can read
    };
    // Points libpq at this file. cleanup restores the default afterwards.
    qputenv("PGPASSFILE", file.toUtf8());
    ServerParams params;
    QString error;
    // The empty password leaves the key out of the string, so the password can only come from the
    // file.
    QVERIFY(ServerParams::fromDsn(dsn(QStringLiteral("postgres"), QString()), &params, &error));

    writePassFile("segreta");
    ServerConnection c;
    QVERIFY2(c.open(params), qPrintable(c.errorText()));
    QCOMPARE(c.scalar(QStringLiteral("SELECT current_user")).toString(), QStringLiteral("zol"));
    c.close();

    // The same params are opened again after the file is rewritten. The WrongPassword result shows
    // that the file is read at each open, not remembered from the first one.
    writePassFile("vecchia");
    QVERIFY(!c.open(params));
    QCOMPARE(c.failure(), ServerFailure::WrongPassword);
}

void TestServerArchive::uriAndSettings()
{
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerParams params;
    QString error;
    // URI form, with the user and password before "@" and an empty host. The socket folder is
    // passed as a percent-encoded host query parameter because it contains slashes.
    const QString uri = QStringLiteral("postgresql://zol:segreta@/%1?host=%2")
                            .arg(db, QString::fromUtf8(QUrl::toPercentEncoding(m_socketDir)));
    QVERIFY2(ServerParams::fromDsn(uri, &params, &error), qPrintable(error));
    QCOMPARE(params.database(), db);
    QCOMPARE(params.user(), QStringLiteral("zol"));
    ServerConnection c;
    QVERIFY2(c.open(params), qPrintable(c.errorText()));
    QCOMPARE(c.scalar(QStringLiteral("SELECT current_database()")).toString(), db);
    // An open with no Timeouts argument leaves the session with a two-minute statement_timeout.
    QCOMPARE(c.scalar(QStringLiteral("SHOW statement_timeout")).toString(), QStringLiteral("2min"));
    c.close();

    // The settings of ZOL.INI with the password in the password file.
    const QString file = m_tmp.filePath(QStringLiteral("impostazioni.pgpass"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // For a socket outside the default folder libpq looks for the folder itself as the host.
    f.write(m_socketDir.toUtf8() + ":5432:" + db.toUtf8() + ":zol:segreta\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    qputenv("PGPASSFILE", file.toUtf8());
    // Mirrors what ZOL.INI holds for a server archive: no password field, so the password comes
    // from the file written above.
    ArchiveSettings s;
    s.engine = ArchiveSettings::Engine::PostgreSql;
    s.server = m_socketDir;
    s.database = db;
    s.user = QStringLiteral("zol");
    s.sslMode = QStringLiteral("disable");
    // Reopens the same ServerConnection after close(), this time from settings rather than from a
    // string.
    QVERIFY2(c.open(ServerParams::fromSettings(s)), qPrintable(c.errorText()));
    QCOMPARE(c.scalar(QStringLiteral("SELECT current_database()")).toString(), db);
}

void TestServerArchive::badConnectionString()
{
    ServerParams params;
    QString error;
    // The unknown keyword "porta" makes parsing fail, and the message names it.
    QVERIFY(!ServerParams::fromDsn(QStringLiteral("host=db01 porta=5432 dbname=zol"), &params, &error));
    QVERIFY2(error.startsWith(QStringLiteral("La stringa di connessione al server non è valida: ")), qPrintable(error));
    QVERIFY(error.contains(QLatin1String("porta")));
    // A string that parses but names no database is refused with its own message.
    QVERIFY(!ServerParams::fromDsn(QStringLiteral("host=db01 user=zol"), &params, &error));
    QCOMPARE(error, QStringLiteral("La stringa di connessione al server non nomina il database (dbname=...)."));

    QString out, err;
    // zolctl reports the same parsing message on standard error and exits with 1.
    QCOMPARE(runZolctl({QStringLiteral("server"), QStringLiteral("init"), QStringLiteral("host=db01 user=zol")}, &out,
                       &err),
             1);
    QCOMPARE(err, QStringLiteral("La stringa di connessione al server non nomina il database (dbname=...).\n"));
}

void TestServerArchive::statementTimeout()
{
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(QStringLiteral("postgres")), &params, &error));
    ServerConnection c;
    ServerConnection::Timeouts t;
    // With a 1-second limit, the 5-second sleep is cancelled by the server. An elapsed time under
    // 4000 ms shows the statement did not run to the end.
    t.statementSeconds = 1;
    QVERIFY2(c.open(params, t), qPrintable(c.errorText()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!c.exec(QStringLiteral("SELECT pg_sleep(5)")));
    QVERIFY(timer.elapsed() < 4000);
    QCOMPARE(c.failure(), ServerFailure::TimedOut);
    // 57014 is PostgreSQL's query_canceled state, which a statement timeout raises. The message
    // states the limit as "1 secondi".
    QCOMPARE(c.sqlState(), QStringLiteral("57014"));
    QVERIFY2(c.errorText().startsWith(
                 QStringLiteral("Il server dell'archivio non ha concluso l'operazione entro 1 secondi: ")),
             qPrintable(c.errorText()));
    // The connection stays usable.
    QCOMPARE(c.scalar(QStringLiteral("SELECT 1 + 1")).toString(), QStringLiteral("2"));
}

void TestServerArchive::connectionLost()
{
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(QStringLiteral("postgres")), &params, &error));
    ServerConnection c;
    QVERIFY2(c.open(params), qPrintable(c.errorText()));
    // The session's own backend pid, so that another connection can terminate exactly this
    // session.
    const QString pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
    QVERIFY(admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    // The first statement after the termination fails and is classified as ConnectionLost rather
    // than as a statement error.
    QVERIFY(!c.exec(QStringLiteral("SELECT 1")));
    QCOMPARE(c.failure(), ServerFailure::ConnectionLost);
    QVERIFY2(c.errorText().startsWith(QStringLiteral("Il server dell'archivio non risponde: ")), qPrintable(c.errorText()));
}

void TestServerArchive::initThenSecondInitRefused()
{
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    // The number of municipality lines that Installer holds. Both the init summary and the row
    // count in COMUNI must match it.
    const int comuni = int(Installer::municipalityLines().size());
    QVERIFY(comuni > 7000);
    QString out, err;
    QCOMPARE(runZolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(db)}, &out, &err), 0);
    // The summary is the last line of standard output: 10 tables from the layout and the
    // municipality count.
    QVERIFY2(out.endsWith(QStringLiteral("Archivio creato in il database %1 sul server %2:5432 (utente zol): 10 "
                                         "tabelle, %3 comuni.\n")
                              .arg(db, m_socketDir)
                              .arg(comuni)),
             qPrintable(out));
    // init prints a progress line for each table it creates, such as this one.
    QVERIFY(out.contains(QLatin1String("Tabella RICHIESTE\n")));
    QCOMPARE(err, QString());

    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY2(c.open(params), qPrintable(c.errorText()));
    QVERIFY2(ServerSchema::checkLayout(c), qPrintable(c.errorText()));
    QStringList tables;
    QVERIFY(ServerSchema::existingTables(c, &tables));
    // Ten layout tables plus the zol_versioni bookkeeping table, lower-cased and in alphabetical
    // order.
    QCOMPARE(tables, QStringList({"beneficiari", "catasto", "comuni", "denunce", "imprese", "mdimpr", "mdprof",
                                  "professionisti", "richiedenti", "richieste", "zol_versioni"}));
    // Every index of the layout is there, on its own table.
    for (const TableDef& t : Schema::tables())
        for (const IndexDef& i : t.indexes) {
            // Looks the index up by its name and its table together. An index missing, or built on
            // another table, yields a null value.
            const QVariant unique = c.scalar(
                QStringLiteral("SELECT x.indisunique FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                               "JOIN pg_class r ON r.oid = x.indrelid WHERE i.relname = lower($1) AND r.relname = "
                               "lower($2)"),
                {ServerSchema::indexName(t, i), t.name});
            QVERIFY2(!unique.isNull(), qPrintable(t.name + QLatin1Char(' ') + i.name));
            // The boolean comes back in PostgreSQL's text form, "t" or "f".
            QCOMPARE(unique.toString() == QLatin1String("t"), i.unique);
        }
    // In the order of the embedded archive's indexes: missing values first, then by the row's key.
    const auto columnsOf = [&](const char* index) {
        // The text after "btree " in the index definition is its column list, including any NULLS
        // FIRST clauses.
        return c.scalar("SELECT pg_get_indexdef(oid) FROM pg_class WHERE relname = lower($1)", {index})
            .toString()
            .section(QLatin1String("btree "), 1);
    };
    QCOMPARE(columnsOf("RICHIESTE_DENUNCIA_IDX"), QStringLiteral("(id_denuncia NULLS FIRST, id_richiesta NULLS FIRST)"));
    QCOMPARE(columnsOf("COMUNI_ttCOMUNIIndex1"), QStringLiteral("(id NULLS FIRST)"));

    // A second init on the same database is refused and changes nothing.
    QVERIFY(c.exec(QStringLiteral("INSERT INTO DENUNCE (ANNO, PROGRESSIVO) VALUES (2026, 1)")));
    QCOMPARE(runZolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(db)}, &out, &err), 1);
    // The refusal counts 11 existing tables, lists ten of them and then "...", and exits with 1.
    QCOMPARE(err, QStringLiteral("Il database %1 contiene già 11 tabelle (beneficiari, catasto, comuni, denunce, "
                                 "imprese, mdimpr, mdprof, professionisti, richiedenti, richieste, ...): l'archivio "
                                 "si crea solo in un database vuoto. Nulla è stato modificato.\n")
                     .arg(db));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DENUNCE")).toInt(), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM COMUNI")).toInt(), comuni);
}

void TestServerArchive::initOnBadConnectionCreatesNothing()
{
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    QString out, err;
    // A refused password stops init before it touches the database; the server's reason follows
    // the "Impossibile collegarsi" prefix.
    QCOMPARE(runZolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(db, QStringLiteral("sbagliata"))}, &out,
                       &err),
             1);
    QCOMPARE(err, QStringLiteral("Impossibile collegarsi al server: Il server %1:5432 non ha accettato la password "
                                 "dell'utente zol (password errata o utente sconosciuto al server).\n")
                      .arg(m_socketDir));
    // A database that does not exist fails in the same way, with its own reason.
    QCOMPARE(runZolctl({QStringLiteral("server"), QStringLiteral("init"), dsn(QStringLiteral("manca_db"))}, &out, &err),
             1);
    QCOMPARE(err, QStringLiteral("Impossibile collegarsi al server: Il database manca_db non esiste sul server "
                                 "%1:5432.\n")
                      .arg(m_socketDir));
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY(c.open(params));
    QStringList tables;
    QVERIFY(ServerSchema::existingTables(c, &tables));
    QCOMPARE(tables, QStringList());
    // An empty database has no ZOL_VERSIONI table, so checkLayout reports NotAnArchive and points
    // to zolctl server init.
    QVERIFY(!ServerSchema::checkLayout(c));
    QCOMPARE(c.failure(), ServerFailure::NotAnArchive);
    QCOMPARE(c.errorText(), QStringLiteral("Il database %1 non contiene l'archivio del programma (manca la tabella "
                                           "ZOL_VERSIONI): va preparato con «zolctl server init».")
                                .arg(db));
}

void TestServerArchive::initFailingMidwayLeavesNothing()
{
    // A type named like one of the tables: the database holds no table, so init starts, and
    // creating DENUNCE fails once other tables are made.
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY(c.open(params));
    // A type is not a table, so existingTables still finds the database empty and initialise does
    // not refuse it at the start.
    QVERIFY(c.exec(QStringLiteral("CREATE TYPE catasto AS (x INTEGER)")));
    QVERIFY(!ServerSchema::initialise(c, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Impossibile creare l'archivio nel database %1: Errore del server "
                                             "dell'archivio: ")
                                  .arg(db)),
             qPrintable(error));
    QStringList tables;
    QVERIFY(ServerSchema::existingTables(c, &tables));
    // No table is left behind after initialise fails partway through.
    QCOMPARE(tables, QStringList());
}

void TestServerArchive::municipalitiesAsInTheEmbeddedArchive()
{
    QTemporaryDir folder;
    QString error;
    // Builds a program folder whose embedded COMUNI.DAT serves as the reference set of rows.
    QVERIFY2(Installer::createProgramFolder(folder.filePath(QStringLiteral("zol")), &error), qPrintable(error));
    Connection embedded;
    QVERIFY(embedded.open(folder.filePath(QStringLiteral("zol/dati/COMUNI.DAT"))));
    QStringList expected;
    // Each row becomes "ID;CODICE;NOME;PROV;CAP", in ID order, so that the two lists can be
    // compared line by line.
    Statement s = embedded.prepare(QStringLiteral("SELECT ID, CODICE, NOME, PROV, CAP FROM COMUNI ORDER BY ID"));
    QVERIFY(s.isValid());
    while (s.step())
        expected << QStringLiteral("%1;%2;%3;%4;%5")
                        .arg(s.value(0).toString(), s.value(1).toString(), s.value(2).toString(),
                             s.value(3).toString(), s.value(4).toString());

    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerParams params;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY(c.open(params));
    int count = 0;
    // The third argument receives the number of municipalities loaded.
    QVERIFY2(ServerSchema::initialise(c, &error, &count), qPrintable(error));
    QList<QVariantList> rows;
    QVERIFY(c.query(QStringLiteral("SELECT ID, CODICE, NOME, PROV, CAP FROM COMUNI ORDER BY ID"), {}, &rows));
    QStringList onServer;
    for (const QVariantList& r : rows)
        onServer << QStringLiteral("%1;%2;%3;%4;%5")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString());
    QCOMPARE(count, int(expected.size()));
    QCOMPARE(onServer.size(), expected.size());
    QCOMPARE(onServer, expected); // same rows, same ids, letters with accents and apostrophes alike
}

void TestServerArchive::keysComeFromTheServer()
{
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY(c.open(params));
    QVERIFY2(ServerSchema::initialise(c, &error), qPrintable(error));
    // On a fresh database the server hands out keys 1 and then 2 through RETURNING.
    QCOMPARE(c.scalar(QStringLiteral("INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('ROSSI') RETURNING ID_RICHIEDENTE"))
                 .toString(),
             QStringLiteral("1"));
    QCOMPARE(c.scalar(QStringLiteral("INSERT INTO RICHIEDENTI (PERS_COGNOME) VALUES ('BIANCHI') RETURNING "
                                     "ID_RICHIEDENTE"))
                 .toString(),
             QStringLiteral("2"));
    // A key given by a statement is refused: the server alone hands them out.
    QVERIFY(!c.exec(QStringLiteral("INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, PERS_COGNOME) VALUES (3, 'VERDI')")));
    // 428C9 is PostgreSQL's generated_always state: the key column accepts no explicit value.
    QCOMPARE(c.sqlState(), QStringLiteral("428C9"));
    QCOMPARE(c.failure(), ServerFailure::StatementFailed);
    // The refused insert added nothing; the count stays 2.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")).toString(), QStringLiteral("2"));
    // Texts longer than their column are refused, not cut.
    QVERIFY(!c.exec(QStringLiteral("INSERT INTO IMPRESE (PARTITA_IVA) VALUES ('123456789012')")));
    // 22001 is string_data_right_truncation: the twelve-character text is longer than its column.
    QCOMPARE(c.sqlState(), QStringLiteral("22001"));
}

void TestServerArchive::layoutOfAnotherVersion()
{
    const QString db = newDatabase();
    QVERIFY(!db.isEmpty());
    ServerParams params;
    QString error;
    QVERIFY(ServerParams::fromDsn(dsn(db), &params, &error));
    ServerConnection c;
    QVERIFY(c.open(params));
    QVERIFY2(ServerSchema::initialise(c, &error), qPrintable(error));
    // MINOR 7 for RICHIESTE produces version 1.7, which the message sets against the program's
    // 1.0.
    QVERIFY(c.exec(QStringLiteral("UPDATE ZOL_VERSIONI SET MINOR = 7 WHERE TABELLA = 'RICHIESTE'")));
    QVERIFY(!ServerSchema::checkLayout(c));
    QCOMPARE(c.failure(), ServerFailure::OtherVersion);
    QCOMPARE(c.errorText(), QStringLiteral("La tabella RICHIESTE del database %1 è della versione 1.7, il programma usa "
                                           "la 1.0: le tabelle sono di un'altra versione del programma.")
                                .arg(db));
    // The version is restored first, so the next check fails only on the dropped MDIMPR table.
    QVERIFY(c.exec(QStringLiteral("UPDATE ZOL_VERSIONI SET MINOR = 0 WHERE TABELLA = 'RICHIESTE'")));
    QVERIFY(c.exec(QStringLiteral("DROP TABLE MDIMPR")));
    QVERIFY(!ServerSchema::checkLayout(c));
    QCOMPARE(c.errorText(), QStringLiteral("Nel database %1 manca la tabella MDIMPR: le tabelle sono di un'altra "
                                           "versione del programma.")
                                .arg(db));
}

// Builds main() around a QCoreApplication, since no test needs widgets.
QTEST_GUILESS_MAIN(TestServerArchive)
#include "tst_serverarchive.moc"
