// An archive of the earliest layout, migrated at start, gives for each filing a transmission file
// that the validator (zolctl validate) accepts and that carries the legacy data in its child
// records: one beneficiary, cadastral unit, professional and company record per request.
#include "LegacyFolder.h"
#include "ScriptedInteraction.h"

#include "archive/Tdm.h"
#include "transmission/TransmissionFile.h"
#include "transmission/TransmissionValidator.h"
#include "upgrade/LegacySample.h"
#include "upgrade/UpgradeAtStart.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;
using zol::test::LegacyFolder;
using zol::test::ScriptedDialogs;

class TestMigratedTransmission : public QObject
{
    Q_OBJECT

private slots:
    void eachFilingGivesAValidFile()
    {
        LegacyFolder f;
        LegacySample::Options o;
        // 60 requests spread over 3 filings.
        o.requests = 60;
        o.filings = 3;
        QString error;
        QVERIFY2(LegacySample::fill(f.dataPath(), o, &error), qPrintable(error));
        test::ScriptedInteraction ui;
        Tdm dm(f.path());
        auto dialogs = std::make_shared<ScriptedDialogs>();
        // Installed before DataModuleCreate, so the migration runs during the start; the sample's
        // names give one notice and no question.
        installUpgrade(dm, dialogs);
        dm.DataModuleCreate();
        QCOMPARE(dialogs->notices, 1);
        QCOMPARE(dialogs->asked, QStringList());
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join('\n')));
        // Set in memory after the start, before any file is created.
        dm.EnteSettings.CODICEFISCALE = QStringLiteral("80012340285");
        dm.EnteSettings.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO TERME");
        dm.EnteSettings.BELFIORE = QStringLiteral("A001");

        int filings = 0;
        // Each step of the loop moves to the next filing; ttRICHIESTE is then read as that
        // filing's requests, whose count the file must match.
        for (bool more = dm.ttDENUNCE.first(); more; more = dm.ttDENUNCE.next()) {
            ++filings;
            const qlonglong id = dm.ttDENUNCE.integer("ID_DENUNCIA");
            const int requests = dm.ttRICHIESTE.rowCount();
            QVERIFY(requests > 0);
            dm.ttRICHIESTE.first();
            ui.messages.clear();
            const TransmissionResult r = CreaFileTrasmissione(dm);
            QVERIFY2(r.written, qPrintable(ui.texts().join('\n')));
            // Creating the file can move the filing cursor, so it is put back on this filing
            // before next() goes on.
            QVERIFY(dm.ttDENUNCE.locate("ID_DENUNCIA", id));

            TransmissionValidator v;
            QVERIFY(v.validateFile(r.path));
            QVERIFY2(v.isValid(), qPrintable(v.problemLines().join('\n')));
            // Each request gives exactly one record of each kind in the file.
            QCOMPARE(v.counts().requests, requests);
            QCOMPARE(v.counts().beneficiaries, requests);
            QCOMPARE(v.counts().units, requests);
            QCOMPARE(v.counts().professionals, requests);
            QCOMPARE(v.counts().companies, requests);

            QProcess zolctl;
            // Besides the validator built into the test, the command-line tool must accept the
            // same file, with a limit of 60 s.
            zolctl.start(QStringLiteral(ZOLCTL_PATH), {QStringLiteral("validate"), r.path});
            QVERIFY(zolctl.waitForFinished(60000));
            QCOMPARE(zolctl.exitCode(), 0);
        }
        QCOMPARE(filings, 3);
    }

    // zolctl init --layout 1.0 makes an archive of the earliest layout, with sample requests.
    void zolctlInitLegacyLayout()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/prova");
        QProcess zolctl;
        zolctl.start(QStringLiteral(ZOLCTL_PATH), {"init", folder, "--layout", "1.0", "--richieste", "50",
                                                   "--denunce", "2"});
        QVERIFY(zolctl.waitForFinished(60000));
        QCOMPARE(zolctl.exitCode(), 0);
        Connection c;
        QVERIFY(c.open(folder + QStringLiteral("/dati/RICHIESTE.DAT"), false, true));
        // 50 top-level requests (PADRE 0) with a sheet number, as requested with --richieste.
        QCOMPARE(c.scalar("SELECT count(*) FROM RICHIESTE WHERE PADRE = 0 AND FOGLIO > 0").toInt(), 50);
        QVERIFY(c.open(folder + QStringLiteral("/dati/IMPRESE.DAT"), false, true));
        // 65536 = 1 × 65536 + 0, the stamp 1.0 in the major × 65536 + minor form that
        // LegacyFolder::stamp decodes.
        QCOMPARE(c.scalar("PRAGMA user_version").toInt(), 65536);
        QVERIFY(c.open(folder + QStringLiteral("/dati/DENUNCE.DAT"), false, true));
        QCOMPARE(c.scalar("SELECT count(*) FROM DENUNCE").toInt(), 2);
        QCOMPARE(c.scalar("PRAGMA user_version").toInt(), 65536);

        // Layout 0.9 is refused with exit code 2, and no folder is left behind.
        zolctl.start(QStringLiteral(ZOLCTL_PATH), {"init", dir.path() + QStringLiteral("/altra"), "--layout", "0.9"});
        QVERIFY(zolctl.waitForFinished(60000));
        QCOMPARE(zolctl.exitCode(), 2);
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/altra")));
    }
};

QTEST_GUILESS_MAIN(TestMigratedTransmission)
#include "tst_migratedtransmission.moc"
