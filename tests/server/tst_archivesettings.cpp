/*
 * Checks reading and writing of the [ARCHIVIO] section of ZOL.INI into ArchiveSettings. It covers
 * the values and Italian error messages for each key, the exact bytes written beside other
 * sections, and that writing the Ente settings over the file keeps the archive section. A failed
 * read must leave the settings at their defaults. A server switched back to embedded keeps its
 * server keys, and a PASSWORD key is refused on reading and removed on writing.
 */
#include "archive/ArchiveSettings.h"
#include "archive/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;

class TestArchiveSettings : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void roundTrip();
    void enteSettingsKeepTheSection();
    void backToEmbeddedKeepsTheServer();
    void writingTakesOutAPassword();
};

void TestArchiveSettings::reading_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("expected"); // the error, or "server|port|database|user|ssl"

    // The defaults in the server|port|database|user|ssl form: no server, port 5432, no database or
    // user, ssl mode prefer.
    const QString defaults = QStringLiteral("|5432|||prefer");
    // The engine column is the int of ArchiveSettings::Engine, 0 for SQLITE and 1 for POSTGRESQL,
    // as the rows below use it.
    QTest::newRow("no file content") << QByteArray() << true << 0 << defaults;
    QTest::newRow("other sections only") << QByteArray("[ENTE]\r\nCODICE=A001\r\n") << true << 0 << defaults;
    // Without MOTORE the engine stays embedded, yet the other keys are still read.
    QTest::newRow("section without engine") << QByteArray("[ARCHIVIO]\r\nSERVER=db01\r\n") << true << 0
                                            << QStringLiteral("db01|5432|||prefer");
    // Section names, key names and the engine value are matched without regard to letter case:
    // "archivio", "motore", "sqlite", "PostgreSQL".
    QTest::newRow("embedded, lower case") << QByteArray("[archivio]\r\nmotore=sqlite\r\n") << true << 0 << defaults;
    QTest::newRow("server, every key")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01.comune.local\r\nPORTA=6543\r\n"
                      "DATABASE=zol\r\nUTENTE=ufficio\r\nSSL=verify-full\r\n")
        << true << 1 << QStringLiteral("db01.comune.local|6543|zol|ufficio|verify-full");
    QTest::newRow("server, defaults") << QByteArray("[ARCHIVIO]\r\nMOTORE=PostgreSQL\r\nSERVER=db01\r\nDATABASE=zol\r\n")
                                      << true << 1 << QStringLiteral("db01|5432|zol||prefer");
    // Every failing row expects engine 0, even after MOTORE=POSTGRESQL was read, because a failed
    // read puts all fields back to their defaults.
    QTest::newRow("unknown engine")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=ORACLE\r\n") << false << 0
        << QStringLiteral("Valore non valido per MOTORE nella sezione [ARCHIVIO]: «ORACLE» (ammessi SQLITE o "
                          "POSTGRESQL).");
    QTest::newRow("port not a number")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nDATABASE=zol\r\nPORTA=54x\r\n") << false << 0
        << QStringLiteral("Valore non valido per PORTA nella sezione [ARCHIVIO]: «54x» (un numero da 1 a 65535).");
    // 70000 is above 65535 and gets the same message as a value that is not a number.
    QTest::newRow("port out of range")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nDATABASE=zol\r\nPORTA=70000\r\n") << false
        << 0 << QStringLiteral("Valore non valido per PORTA nella sezione [ARCHIVIO]: «70000» (un numero da 1 a 65535).");
    QTest::newRow("unknown ssl mode")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nDATABASE=zol\r\nSSL=sempre\r\n") << false << 0
        << QStringLiteral("Valore non valido per SSL nella sezione [ARCHIVIO]: «sempre» (ammessi disable, allow, "
                          "prefer, require, verify-ca, verify-full).");
    // SERVER and DATABASE are required only when the engine is POSTGRESQL.
    QTest::newRow("server without its name")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nDATABASE=zol\r\n") << false << 0
        << QStringLiteral("Manca il valore di SERVER nella sezione [ARCHIVIO]: il nome o l'indirizzo del server "
                          "dell'archivio.");
    QTest::newRow("server without a database")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\n") << false << 0
        << QStringLiteral("Manca il valore di DATABASE nella sezione [ARCHIVIO]: il nome del database "
                          "dell'archivio.");
    // PASSWORD is refused even when all other keys are valid.
    QTest::newRow("a password in the file")
        << QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nDATABASE=zol\r\nPASSWORD=x\r\n") << false
        << 0
        << QStringLiteral("La chiave PASSWORD nella sezione [ARCHIVIO] non è ammessa: la password dell'archivio non "
                          "va scritta in ZOL.INI ma nel file delle password di PostgreSQL (.pgpass). Toglierla dal "
                          "file.");
}

void TestArchiveSettings::reading()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, ok);
    QFETCH(int, engine);
    QFETCH(QString, expected);
    IniFile file;
    file.parse(ini);
    ArchiveSettings s;
    // A stale value, so a read that does not reset every field shows up. For the rows without
    // SERVER it must come back empty.
    s.server = QStringLiteral("left over");
    QString error;
    QCOMPARE(archiveSettingsFromIni(file, &s, &error), ok);
    QCOMPARE(int(s.engine), engine);
    if (!ok) {
        QCOMPARE(error, expected);
        QCOMPARE(s, ArchiveSettings()); // nothing half read
        return;
    }
    QCOMPARE(QStringList({s.server, QString::number(s.port), s.database, s.user, s.sslMode}).join(QLatin1Char('|')),
             expected);
}

void TestArchiveSettings::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file already holds a comment line and two other sections with CRLF endings. The
        // check below expects them untouched, with the new section appended after a blank line.
        f.write("; impostazioni dell'ufficio\r\n[ENTE]\r\nCODICE=A001\r\n[ALTRO]\r\nX=1\r\n");
    }
    ArchiveSettings s;
    s.engine = ArchiveSettings::Engine::PostgreSql;
    s.server = QStringLiteral("db01.comune.local");
    s.port = 6543;
    s.database = QStringLiteral("zol");
    s.user = QStringLiteral("ufficio");
    s.sslMode = QStringLiteral("require");
    QString error;
    QVERIFY2(writeArchiveSettingsFile(path, s, &error), qPrintable(error));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The six keys are written in a fixed order, MOTORE, SERVER, PORTA, DATABASE, UTENTE, SSL,
    // with CRLF line ends.
    QCOMPARE(f.readAll(), QByteArray("; impostazioni dell'ufficio\r\n[ENTE]\r\nCODICE=A001\r\n[ALTRO]\r\nX=1\r\n"
                                     "\r\n[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01.comune.local\r\nPORTA=6543\r\n"
                                     "DATABASE=zol\r\nUTENTE=ufficio\r\nSSL=require\r\n"));
    ArchiveSettings back;
    QVERIFY2(readArchiveSettingsFile(path, &back, &error), qPrintable(error));
    QCOMPARE(back, s);
}

void TestArchiveSettings::enteSettingsKeepTheSection()
{
    // The program writes the Ente's settings at every end: that must not lose the archive's.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZOL.INI"));
    ArchiveSettings s;
    s.engine = ArchiveSettings::Engine::PostgreSql;
    s.server = QStringLiteral("db01");
    s.database = QStringLiteral("zol");
    QString error;
    {
        // The file is created empty first, so the archive section is written into an existing,
        // empty file.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY2(writeArchiveSettingsFile(path, s, &error), qPrintable(error));
    // The Ente settings are read and written back through their own functions; the archive section
    // written before must come back equal.
    TEnteSettings ente;
    QVERIFY2(readSettingsFile(path, &ente, &error), qPrintable(error));
    QVERIFY2(writeSettingsFile(path, ente, &error), qPrintable(error));
    ArchiveSettings back;
    QVERIFY2(readArchiveSettingsFile(path, &back, &error), qPrintable(error));
    QCOMPARE(back, s);
}

void TestArchiveSettings::backToEmbeddedKeepsTheServer()
{
    IniFile ini;
    ArchiveSettings s;
    s.engine = ArchiveSettings::Engine::PostgreSql;
    s.server = QStringLiteral("db01");
    s.database = QStringLiteral("zol");
    archiveSettingsToIni(s, ini);
    s.engine = ArchiveSettings::Engine::Sqlite;
    // The second write over the same IniFile changes only MOTORE. SERVER, PORTA, DATABASE, UTENTE
    // (empty) and SSL from the first write stay.
    archiveSettingsToIni(s, ini);
    QCOMPARE(QString::fromLatin1(ini.toBytes()),
             QStringLiteral("[ARCHIVIO]\r\nMOTORE=SQLITE\r\nSERVER=db01\r\nPORTA=5432\r\nDATABASE=zol\r\nUTENTE=\r\n"
                            "SSL=prefer\r\n"));
    ArchiveSettings back;
    QString error;
    QVERIFY(archiveSettingsFromIni(ini, &back, &error));
    QCOMPARE(back, s);
    // An embedded archive that never had a server writes only its engine.
    IniFile fresh;
    archiveSettingsToIni(ArchiveSettings(), fresh);
    // With default settings only MOTORE=SQLITE is written, no server keys.
    QCOMPARE(fresh.toBytes(), QByteArray("[ARCHIVIO]\r\nMOTORE=SQLITE\r\n"));
}

// A password written by hand (twice, in any letter case) goes when the section is written; the
// lines around it stay.
void TestArchiveSettings::writingTakesOutAPassword()
{
    IniFile ini;
    ini.parse("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nPassword=segreta\r\nSERVER=db01\r\nDATABASE=zol\r\n"
              "PASSWORD=altra\r\n; nota\r\n\r\n[ENTE]\r\nPASSWORD=resta\r\n");
    ArchiveSettings s;
    QString error;
    // The read fails because of PASSWORD, which leaves s at its defaults, so the fields are set by
    // hand.
    QVERIFY(!archiveSettingsFromIni(ini, &s, &error));
    s.engine = ArchiveSettings::Engine::PostgreSql;
    s.server = QStringLiteral("db01");
    s.database = QStringLiteral("zol");
    archiveSettingsToIni(s, ini);
    // Both password lines go whatever their case. Existing keys are updated where they stand and
    // the comment and blank line stay. The missing PORTA, UTENTE and SSL are added after "; nota",
    // and the PASSWORD of [ENTE] is kept.
    QCOMPARE(ini.toBytes(), QByteArray("[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=db01\r\nDATABASE=zol\r\n; nota\r\n"
                                       "PORTA=5432\r\nUTENTE=\r\nSSL=prefer\r\n\r\n[ENTE]\r\nPASSWORD=resta\r\n"));
    ArchiveSettings back;
    QVERIFY2(archiveSettingsFromIni(ini, &back, &error), qPrintable(error));
    QCOMPARE(back, s);
}

QTEST_GUILESS_MAIN(TestArchiveSettings)
#include "tst_archivesettings.moc"
