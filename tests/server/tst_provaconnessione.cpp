// "Prova connessione" of the settings dialog against the throwaway cluster of the fixture
// pg_cluster (pgcluster.sh): the real dialog, driven through the seam, says in one message
// whether the archive on the server can be used or why not; the password comes from the password
// file or is asked in the masked box, and never lands in ZOL.INI.

#include "FormChecks.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/TdlgImpostazioni.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/Tdm.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

// Each test builds its own Dialog on a fresh program folder, while the databases, the password
// file and the socket folder made in initTestCase are shared by every row.
class TestProvaConnessione : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outcomes_data();
    void outcomes();
    void passwordAskedWhenMissing_data();
    void passwordAskedWhenMissing();

private:
    struct Dialog;
    bool admin(const QString& sql, const QString& database = QStringLiteral("postgres"));
    void writePassFile(const QByteArray& password);
    QString fill(QString text) const;

    // Read from the file named by ZOL_PG_INFO; used as the host of every connection, so the
    // cluster is reached through its Unix socket folder.
    QString m_socketDir;
    QTemporaryDir m_tmp;
    // Being an empty temporary folder, a connection aimed at it finds no socket, which gives the
    // "not reachable" outcome without depending on a closed TCP port.
    QTemporaryDir m_noServer; // a folder where no server has its socket
    QString m_passFile;
    // Database names built in initTestCase; they stay empty if it fails early, which
    // cleanupTestCase checks before dropping.
    QString m_archive, m_empty, m_oldArchive;
};

namespace {
// Builds the "major.minor" that the program expects for COMUNI from its own table definitions, so
// the expected message follows the schema; "?" only if no table has that name.
QString comuniVersion()
{
    for (const TableDef& t : Schema::tables())
        if (t.name == QLatin1String("COMUNI"))
            return QStringLiteral("%1.%2").arg(t.major).arg(t.minor);
    return QStringLiteral("?");
}

const QString kTitle = QStringLiteral("Prova connessione");
const QString kUsable = QStringLiteral("Connessione riuscita: l'archivio sul server è utilizzabile.");
} // namespace

// The settings dialog of a fresh program folder, the server archive chosen and its fields typed.
struct TestProvaConnessione::Dialog
{
    // Member order matters: dm is built from folder.path(), so folder must come first; dlg,
    // declared last, is destroyed first, before the dm it was made with.
    TestFolder folder;
    Tdm dm{folder.path()};
    // The tests read back from it what the dialog showed: its message boxes, the password prompts
    // and how deep the busy state is.
    ScriptedInteraction user;
    std::unique_ptr<TdlgImpostazioni> dlg;

    // A missing entry in fields becomes empty text through QStringList::value, not a crash.
    explicit Dialog(const QStringList& fields) // server, port, database, user
    {
        dm.DataModuleCreate();
        dlg = std::make_unique<TdlgImpostazioni>(dm);
        dlg->show();
        // A window that is never exposed only logs a warning; the checks below then decide whether
        // the test fails.
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            qWarning("dialog not exposed");
        QComboBox* motore = dlg->findChild<QComboBox*>(QStringLiteral("cbMotore"));
        // Picks the engine by item data, not by position; findData gives -1 if no item has that
        // data, which leaves the combo with no selection.
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        const char* names[] = {"eServer", "ePorta", "eDatabase", "eUtente"};
        for (int i = 0; i < 4; ++i)
            dlg->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(fields.value(i));
    }
    void click(const char* button)
    {
        QTest::mouseClick(dlg->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    // Returns empty bytes when the settings file does not exist, so "nothing was written" checks
    // pass when no file was saved.
    QByteArray ini() const
    {
        QFile f(dm.settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestProvaConnessione::initTestCase()
{
    QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
    QVERIFY2(info.open(QIODevice::ReadOnly), "the fixture pg_cluster has not started the test cluster");
    m_socketDir = QString::fromUtf8(info.readAll()).trimmed();
    // The password file sits in a temporary folder and PGPASSFILE points libpq at it; with
    // PGPASSWORD unset, the only sources of a password are this file or the prompt.
    m_passFile = m_tmp.filePath(QStringLiteral("ufficio.pgpass"));
    qputenv("PGPASSFILE", m_passFile.toUtf8());
    qunsetenv("PGPASSWORD");

    // A working archive, an empty database, an archive whose COMUNI is of another version.
    const QString stem = QStringLiteral("prova_ui_%1_").arg(QCoreApplication::applicationPid());
    m_archive = stem + QStringLiteral("archivio");
    m_empty = stem + QStringLiteral("vuoto");
    m_oldArchive = stem + QStringLiteral("vecchio");
    for (const QString& db : {m_archive, m_empty, m_oldArchive})
        QVERIFY(admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(db)));
    // Only two of the three get the program's tables; m_empty stays bare, so it yields the "manca
    // la tabella ZOL_VERSIONI" outcome.
    for (const QString& db : {m_archive, m_oldArchive}) {
        ServerParams p;
        p.set(QStringLiteral("host"), m_socketDir);
        p.set(QStringLiteral("dbname"), db);
        p.set(QStringLiteral("user"), QStringLiteral("zol"));
        // The password is passed directly here because the password file has not been written yet.
        p.set(QStringLiteral("password"), QStringLiteral("segreta"));
        ServerConnection c;
        QVERIFY2(c.open(p), qPrintable(c.errorText()));
        QString error;
        QVERIFY2(ServerSchema::initialise(c, &error), qPrintable(error));
    }
    // Rewrites COMUNI's recorded version in the old archive to 99.7, which cannot match
    // comuniVersion(), giving the "another version" row.
    QVERIFY(admin(QStringLiteral("UPDATE %1 SET MAJOR = 99, MINOR = 7 WHERE TABELLA = 'COMUNI'")
                      .arg(ServerSchema::kVersionTable),
                  m_oldArchive));
}

void TestProvaConnessione::cleanupTestCase()
{
    // Runs even after a failed initTestCase; empty names are skipped, and failures only log, so
    // one undroppable database does not stop the rest.
    for (const QString& db : {m_archive, m_empty, m_oldArchive})
        if (!db.isEmpty())
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
}

// Connects as zoladmin with no password to the given database (postgres by default); on a failed
// open or statement it logs errorText() and returns false.
bool TestProvaConnessione::admin(const QString& sql, const QString& database)
{
    ServerParams p;
    p.set(QStringLiteral("host"), m_socketDir);
    p.set(QStringLiteral("dbname"), database);
    p.set(QStringLiteral("user"), QStringLiteral("zoladmin"));
    ServerConnection c;
    if (!c.open(p) || !c.exec(sql)) {
        qWarning() << c.errorText();
        return false;
    }
    return true;
}

// An empty password truncates the file to nothing, so libpq finds no matching line and the dialog
// must ask; otherwise one line whose wildcards match any host, port, database and user.
void TestProvaConnessione::writePassFile(const QByteArray& password)
{
    QFile f(m_passFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!password.isEmpty())
        f.write("# host:port:database:user:password\n*:*:*:*:" + password + "\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // libpq ignores a file others can read
}

// Placeholders let the data rows be written before the folder and database names are known; e.g.
// "%S:5432" becomes the socket folder followed by ":5432".
QString TestProvaConnessione::fill(QString text) const
{
    return text.replace(QLatin1String("%S"), m_socketDir)
        .replace(QLatin1String("%E"), m_noServer.path())
        .replace(QLatin1String("%A"), m_archive)
        .replace(QLatin1String("%V"), m_empty)
        .replace(QLatin1String("%O"), m_oldArchive)
        .replace(QLatin1String("%C"), comuniVersion());
}

void TestProvaConnessione::outcomes_data()
{
    QTest::addColumn<QStringList>("fields");   // server, port, database, user; %S the cluster's socket folder
    QTest::addColumn<QByteArray>("password");  // in the password file
    QTest::addColumn<int>("icon");
    // A trailing '\n' turns the check into a prefix match, so only the first line of the message
    // is fixed and the rest may vary.
    QTest::addColumn<QString>("message");      // the whole text, or its first line when it ends in '\n'

    const QStringList archive{"%S", "5432", "%A", "zol"};
    QTest::newRow("working archive") << archive << QByteArray("segreta") << int(Interaction::Icon::Information)
                                     << kUsable;
    QTest::newRow("wrong password")
        << archive << QByteArray("sbagliata") << int(Interaction::Icon::Warning)
        << QStringLiteral("Il server %S:5432 non ha accettato la password dell'utente zol (password errata o utente "
                          "sconosciuto al server).");
    // An unknown user must get the same wording as a wrong password.
    QTest::newRow("unknown user")
        << QStringList{"%S", "5432", "%A", "ospite"} << QByteArray("segreta") << int(Interaction::Icon::Warning)
        << QStringLiteral("Il server %S:5432 non ha accettato la password dell'utente ospite (password errata o "
                          "utente sconosciuto al server).");
    QTest::newRow("missing database")
        << QStringList{"%S", "5432", "archivio_inesistente", "zol"} << QByteArray("segreta")
        << int(Interaction::Icon::Warning)
        << QStringLiteral("Il database archivio_inesistente non esiste sul server %S:5432.");
    QTest::newRow("empty database: not an archive")
        << QStringList{"%S", "5432", "%V", "zol"} << QByteArray("segreta") << int(Interaction::Icon::Warning)
        << QStringLiteral("Il database %V non contiene l'archivio del programma (manca la tabella ZOL_VERSIONI): va "
                          "preparato con «zolctl server init».");
    QTest::newRow("tables of another version")
        << QStringList{"%S", "5432", "%O", "zol"} << QByteArray("segreta") << int(Interaction::Icon::Warning)
        << QStringLiteral("La tabella COMUNI del database %O è della versione 99.7, il programma usa la %C: le tabelle "
                          "sono di un'altra versione del programma.");
    QTest::newRow("no server on that socket")
        << QStringList{"%E", "5432", "%A", "zol"} << QByteArray("segreta") << int(Interaction::Icon::Warning)
        << QStringLiteral("Il server dell'archivio %E:5432 non è raggiungibile.\n");
    QTest::newRow("no server on that port")
        << QStringList{"127.0.0.1", "1", "%A", "zol"} << QByteArray("segreta") << int(Interaction::Icon::Warning)
        << QStringLiteral("Il server dell'archivio 127.0.0.1:1 non è raggiungibile.\n");
}

void TestProvaConnessione::outcomes()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, password);
    QFETCH(int, icon);
    QFETCH(QString, message);
    writePassFile(password);
    for (QString& f : fields)
        f = fill(f);
    Dialog d(fields);
    d.click("bProvaConnessione");
    // Every row has a line in the password file, even the wrong one, so no row may ever prompt.
    QCOMPARE(d.user.passwordPrompts, QStringList());
    QCOMPARE(d.user.messages.size(), 1);
    const ScriptedInteraction::Message m = d.user.messages.first();
    QCOMPARE(m.title, kTitle);
    QCOMPARE(int(m.icon), icon);
    const QString expected = fill(message);
    if (expected.endsWith(QLatin1Char('\n')))
        QVERIFY2(m.text.startsWith(expected), qPrintable(m.text));
    else
        QCOMPARE(m.text, expected);
    // The right password must never show in any outcome's text.
    QVERIFY(!m.text.contains(QLatin1String("segreta")));
    // The try is over: the dialog can be used again, and nothing was written.
    QVERIFY(d.dlg->findChild<QPushButton*>(QStringLiteral("bSalvaConf"))->isEnabled());
    QVERIFY(d.dlg->findChild<QPushButton*>(QStringLiteral("bProvaConnessione"))->isEnabled());
    QCOMPARE(d.user.busyDepth(), 0);
    QVERIFY(d.dlg->isVisible());
    // A try alone must not save: the settings file has no [ARCHIVIO] section afterwards.
    QVERIFY(!d.ini().contains("[ARCHIVIO]"));
}

void TestProvaConnessione::passwordAskedWhenMissing_data()
{
    // An empty value scripts "Annulla" at the prompt instead of typing.
    QTest::addColumn<QString>("typed"); // empty: "Annulla"
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("right password") << QStringLiteral("segreta") << QStringList{kUsable};
    QTest::newRow("wrong password")
        << QStringLiteral("sbagliata")
        << QStringList{QStringLiteral("Il server %S:5432 non ha accettato la password dell'utente zol (password "
                                      "errata o utente sconosciuto al server).")};
    // Cancelling the prompt ends the try with no message at all.
    QTest::newRow("cancelled") << QString() << QStringList();
}

void TestProvaConnessione::passwordAskedWhenMissing()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, texts);
    writePassFile(QByteArray()); // a password file without the user's line
    Dialog d({m_socketDir, QStringLiteral("5432"), m_archive, QStringLiteral("zol")});
    if (typed.isEmpty())
        d.user.cancelPassword();
    else
        d.user.answerPassword(typed);
    d.click("bProvaConnessione");
    // Exactly one prompt, its text opening with the dialog's title and naming user, database and
    // server.
    QCOMPARE(d.user.passwordPrompts,
             QStringList{fill(QStringLiteral("Prova connessione: Password dell'utente zol per il database %A sul "
                                             "server %S:5432:"))});
    for (QString& t : texts)
        t = fill(t);
    QCOMPARE(d.user.texts(), texts);

    // Saved: the server's settings land in ZOL.INI, the password nowhere.
    d.user.messages.clear();
    const QMap<QString, QString> ente{{"ecap", "00118"},
                                      {"eBelf", "H501"},
                                      {"eprov", "RM"},
                                      {"edenom", "COMUNE DI ROMA"},
                                      {"eindirizzo", "VIA DEL CAMPIDOGLIO 1"},
                                      {"ecodfisc", "02438750586"}};
    for (auto it = ente.begin(); it != ente.end(); ++it)
        d.dlg->findChild<QLineEdit*>(it.key())->setText(it.value());
    d.click("bSalvaConf");
    // Saving works in every row, even the cancelled one, so the saved file does not depend on the
    // try's result.
    QCOMPARE(d.user.texts(), QStringList{"La scelta dell'archivio vale dal prossimo avvio del programma."});
    const QByteArray ini = d.ini();
    // The whole file byte for byte with CRLF line ends; SSL=prefer appears although no SSL field
    // was set here.
    QCOMPARE(ini, "[ARCHIVIO]\r\nMOTORE=POSTGRESQL\r\nSERVER=" + m_socketDir.toUtf8() + "\r\nPORTA=5432\r\nDATABASE=" +
                      m_archive.toUtf8() + "\r\nUTENTE=zol\r\nSSL=prefer\r\n");
    QVERIFY(!ini.contains("segreta"));
    QVERIFY(!ini.contains("sbagliata"));
    // Upper-casing first catches a password key written in any letter case.
    QVERIFY(!ini.toUpper().contains("PASSWORD"));
}

QTEST_MAIN(TestProvaConnessione)
#include "tst_provaconnessione.moc"
