// A process killed inside a table rebuild or inside the migration leaves every table file as it
// was before the step or as after it, never damaged; the next start completes the work.
#include "LegacyFolder.h"
#include "ScriptedInteraction.h"

#include "archive/Tdm.h"
#include "archive/TableFile.h"
#include "upgrade/UpgradeAtStart.h"

#include <QProcess>
#include <QTest>

using namespace zol;
using zol::test::LegacyFolder;
using zol::test::ScriptedDialogs;

namespace {

// The five registry tables whose stamps, keys and rows are checked after the kill and again after
// the next start.
const QStringList kRegistries = {"RICHIEDENTI", "PROFESSIONISTI", "IMPRESE", "MDPROF", "MDIMPR"};

// Builds the legacy archive for every kill point; each call is chained on ok, so the first failure
// stops the filling and is returned.
bool fill(const LegacyFolder& f)
{
    bool ok = f.addFiling(1, 2007) && f.addFiling(2, 2008);
    // Forty requests split between the two filings (odd i to filing 2, even to filing 1), each
    // with its own requester and sheet, a professional cycling 2, 3, 1 and a company cycling 2, 3,
    // 4, 1.
    for (int i = 1; ok && i <= 40; ++i)
        ok = f.addRequest(i, 1 + i % 2, {{"ID_RICHIEDENTE", i}, {"FOGLIO", i}, {"ID_PROFESSIONISTA", 1 + i % 3},
                                         {"ID_IMPRESA", 1 + i % 4}, {"COMUNE_IMPRESA", "ROMA"}});
    // Requester ids go 3, 6, … 120, so they are not a simple count, and every requester was born
    // in MILANO, which the count after the next start relies on.
    for (int i = 1; ok && i <= 40; ++i)
        ok = f.exec("RICHIEDENTI", "INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_COGNOME, "
                                   "PERS_CNASCITA) VALUES (?, 'P', ?, 'MILANO')",
                    {i * 3, QStringLiteral("ROSSI %1").arg(i)});
    // Four companies and professionals, and four links each in MDPROF and MDIMPR with ids 5, 10,
    // 15, 20, all tied to request 99.
    for (int i = 1; ok && i <= 4; ++i)
        ok = f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, DENOMINAZIONE, COMUNE) VALUES (?, ?, 'TORINO')",
                    {i, QStringLiteral("EDIL %1").arg(i)}) &&
             f.exec("PROFESSIONISTI", "INSERT INTO PROFESSIONISTI (ID_PROFESSIONISTA, COGNOME) VALUES (?, 'NERI')",
                    {i}) &&
             f.exec("MDPROF", "INSERT INTO MDPROF (ID_MDPROF, ID_RICHIESTA, ID_PROFESSIONISTA) VALUES (?, 99, '1')",
                    {i * 5}) &&
             f.exec("MDIMPR", "INSERT INTO MDIMPR (ID_MDIMPR, ID_RICHIESTA, ID_IMPRESA) VALUES (?, 99, 1)", {i * 5});
    return ok;
}

} // namespace

class TestUpgradeKill : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the point where the helper program stops and reports itself ready to be
    // killed.
    void killedInside_data()
    {
        QTest::addColumn<QString>("point");
        QTest::newRow("rebuild: new table made") << "rebuild:created";
        QTest::newRow("rebuild: rows copied") << "rebuild:copied";
        QTest::newRow("rebuild: old table dropped") << "rebuild:dropped";
        QTest::newRow("step 5 before its commit") << "step5:before-commit";
        QTest::newRow("step 7 before its commit") << "step7:before-commit";
        QTest::newRow("migration: 3 requests carried") << "migration:request:3";
        QTest::newRow("migration: before its commit") << "migration:before-commit";
    }
    void killedInside()
    {
        QFETCH(QString, point);
        LegacyFolder f;
        QVERIFY(fill(f));
        QMap<QString, QList<QVariantList>> rows;
        for (const QString& t : kRegistries)
            rows[t] = f.rows(t, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));

        QProcess child;
        // The helper gets the archive folder and the kill point, runs the start until that point
        // and then waits.
        child.start(QStringLiteral(UPGRADEKILLER), {f.path(), point});
        QVERIFY(child.waitForStarted());
        // Waits up to a minute for the helper to print "ready", the sign that it is held at the
        // point.
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("ready"));
        // A kill lets no cleanup or rollback code run in the child, so only the engine's journal
        // can restore the files.
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());

        // Each file, read as the engine reads it (a change cut short is played back), is either
        // before or after its step: the stamp says which, and the rows are all there.
        for (const QString& t : kRegistries) {
            const QString stamp = f.stamp(t);
            QVERIFY2(QStringList({"1.0", "1.1", "2.0"}).contains(stamp), qPrintable(t + " " + stamp));
            // A table has its key exactly when its stamp is 2.0, so a key without the stamp, or
            // the stamp without the key, fails.
            QCOMPARE(f.primaryKey(t).isEmpty(), stamp != QLatin1String("2.0"));
            QCOMPARE(f.scalar(t, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
            QList<QVariantList> now = f.rows(t, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
            // Rows are cut to their legacy width, since a finished step appends the municipality
            // columns.
            for (QVariantList& r : now)
                r = r.mid(0, rows[t].first().size());
            QCOMPARE(now, rows[t]);
        }
        const bool migrationCut = point.startsWith(QLatin1String("migration"));
        // Whatever the kill point, the migration's work is never visible before its commit:
        // DENUNCE stays at 1.0 and CATASTO and the PADRE 9999 requests are empty.
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.0"));
        QCOMPARE(f.scalar("CATASTO", "SELECT count(*) FROM CATASTO").toInt(), 0);
        QCOMPARE(f.scalar("RICHIESTE", "SELECT count(*) FROM RICHIESTE WHERE PADRE = 9999").toInt(), 0);
        // The migration runs only after every registry step, so a cut inside it finds all five
        // tables at 2.0.
        if (migrationCut) {
            for (const QString& t : kRegistries)
                QCOMPARE(f.stamp(t), QStringLiteral("2.0"));
        }

        // The next start completes everything.
        test::ScriptedInteraction ui;
        Tdm dm(f.path());
        auto dialogs = std::make_shared<ScriptedDialogs>();
        installUpgrade(dm, dialogs);
        dm.DataModuleCreate();
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join('\n')));
        // The whole remaining work runs under a single progress caption.
        QVERIFY(ui.progressCaptions.size() == 1);
        for (const QString& t : kRegistries) {
            QCOMPARE(f.stamp(t), QStringLiteral("2.0"));
            QCOMPARE(f.primaryKey(t), Schema::table(t)->keyColumn);
        }
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
        QCOMPARE(f.scalar("CATASTO", "SELECT count(*) FROM CATASTO").toInt(), 40);
        // The four links from fill plus forty more, matching the forty requests carried by the
        // migration.
        QCOMPARE(f.scalar("MDIMPR", "SELECT count(*) FROM MDIMPR").toInt(), 44);
        QCOMPARE(f.scalar("RICHIEDENTI", QStringLiteral("SELECT count(*) FROM RICHIEDENTI WHERE ID_COMUNE = %1")
                                             .arg(f.comuneId("MILANO")))
                     .toInt(),
                 40);
        QCOMPARE(f.scalar("RICHIESTE", "SELECT count(*) FROM RICHIESTE WHERE PADRE = 9999").toInt(), 40);
        QCOMPARE(dialogs->notices, 1);
        QCOMPARE(dm.ttRICHIEDENTI.rowCount(), 40);
        // No table may be left with a hot journal, which would mean a change still to be played
        // back.
        for (const TableDef& t : Schema::tables())
            QVERIFY2(!TableFile::hasHotJournal(f.file(t.name)), qPrintable(t.name));
    }
};

QTEST_GUILESS_MAIN(TestUpgradeKill)
#include "tst_upgradekill.moc"
