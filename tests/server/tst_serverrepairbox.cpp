/*
 * Runs the repair dialog against a PostgreSQL database made fresh for this run. initTestCase reads
 * the cluster's socket folder from the file named by ZOL_PG_INFO, creates a database owned by zol
 * and prepares it with "zolctl server init"; cleanupTestCase drops it. checksEachTable opens a Tdm
 * on that server and fills the dialog. It includes every offered table, presses btnRepair and
 * compares the log line by line. Only COMUNI reports rows, as many as the installer's municipality
 * list; every other table reports zero.
 */
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Installer.h"
#include "archive/ServerConnection.h"
#include "archive/Tdm.h"
#include "maintenance/forms/TdlgRepairBox.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace zol;
using namespace zol::test;

// "Ripara archivi" on a server archive, through the real window: the ten tables offered, and each
// one checked (counted and read) instead of rebuilt.
class TestServerRepairBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fixture writes the socket folder into this file; without it no server can be
        // reached, so the whole test stops here.
        QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
        QVERIFY2(info.open(QIODevice::ReadOnly), "the fixture pg_cluster has not started the test cluster");
        m_socketDir = QString::fromUtf8(info.readAll()).trimmed();
        // The process id in the name keeps two runs on the same cluster from using the same
        // database.
        m_database = QStringLiteral("ripara_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(m_database)));
        QProcess p;
        p.start(QStringLiteral(ZOLCTL_PATH), {QStringLiteral("server"), QStringLiteral("init"), dsn()});
        // The wait is two minutes; a timeout or a non-zero exit stops the test before any slot
        // uses the database.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
    }
    // FORCE drops the database even while a connection to it is still open.
    void cleanupTestCase() { admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database)); }

    void checksEachTable()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        ScriptedInteraction user;
        Tdm dm(folder.path());
        ServerParams params;
        QString error;
        QVERIFY(ServerParams::fromDsn(dsn(), &params, &error));
        dm.useServer(params);
        dm.DataModuleCreate();
        // A start error means the archive could not be opened on the server; it is printed as the
        // failure message.
        QVERIFY2(dm.startError().isEmpty(), qPrintable(dm.startError()));
        dm.CloseTables();

        TdlgRepairBox dlg(dm);
        dlg.load(folder.dataPath());
        auto* src = dlg.findChild<QListWidget*>(QStringLiteral("SrcList"));
        QVERIFY(src);
        QStringList offered;
        for (int i = 0; i < src->count(); ++i)
            offered << src->item(i)->text();
        QStringList tables = Tdm::tableNames();
        tables.sort(); // the lists keep their names in order
        QCOMPARE(offered, tables);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("IncAllBtn")), Qt::LeftButton);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("btnRepair")), Qt::LeftButton);
        const QStringList log =
            dlg.findChild<QPlainTextEdit*>(QStringLiteral("Logs"))->toPlainText().split(QLatin1Char('\n'));
        QStringList expected;
        for (const QString& t : std::as_const(tables))
            expected << QStringLiteral("Tabella %1: Controllata, %2 righe lette.")
                            .arg(t)
                            .arg(t == QLatin1String("COMUNI") ? Installer::municipalityLines().size() : 0);
        QCOMPARE(log, expected);
        QVERIFY(user.messages.isEmpty());
    }

private:
    QString dsn() const
    {
        return QStringLiteral("host=%1 port=5432 dbname=%2 user=zol password=segreta").arg(m_socketDir, m_database);
    }
    bool admin(const QString& sql)
    {
        // Administrative statements go to the postgres database as zoladmin, because a database
        // cannot be created or dropped over a connection to itself.
        ServerParams p;
        p.set(QStringLiteral("host"), m_socketDir);
        p.set(QStringLiteral("dbname"), QStringLiteral("postgres"));
        p.set(QStringLiteral("user"), QStringLiteral("zoladmin"));
        ServerConnection c;
        // False when either the connection or the statement fails; cleanupTestCase ignores the
        // result.
        return c.open(p) && c.exec(sql);
    }

    QString m_socketDir;
    QString m_database;
};

QTEST_MAIN(TestServerRepairBox)
#include "tst_serverrepairbox.moc"
