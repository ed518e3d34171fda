// The page "Utilità" of the main window opening the maintenance windows: the archive is closed
// while they are open and open again afterwards, also when their work fails; the update found
// and handed over ends the program without its question; "Scrivici " opens the mail.

#include "LocalHttpServer.h"
#include "ModalWatcher.h"
#include "SampleArchive.h"
#include "ZipFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/Startup.h"
#include "app/forms/TfrmMain.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "maintenance/ArchiveBackup.h"
#include "maintenance/forms/TdlgBckRstBox.h"
#include "maintenance/forms/TdlgRepairBox.h"
#include "maintenance/forms/TdlgUpdateBox.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// Starts the whole program in a fresh TestFolder with a scripted user, and hands the tests its
// main window and data module. Members are destroyed in reverse order, so startup goes first,
// while the scripted user and the folder it uses still exist.
struct Program
{
    TestFolder folder;
    ScriptedInteraction user;
    std::unique_ptr<Startup> startup;
    // The INI gives the start-up an office and a PROVAUPDATE value. The default, today's day
    // number, starts without the update question, as the empty message list in
    // repairFromTheMainWindow shows. Passing 0 makes the question come.
    explicit Program(int provaUpdate = dayNumber(QDate::currentDate()), bool answerUpdate = false)
    {
        ziptest::writeFile(folder.filePath(QStringLiteral("ZOL.INI")),
                           "[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORLI'\r\nRESPONSABILE=ROSSI MARIO\r\nBELFIORE=D704\r\n"
                           "[ESEG]\r\nPRIMAESECUZIONE=0\r\nPROVAUPDATE=" +
                               QByteArray::number(provaUpdate) + "\r\n");
        // Queued before start(), so the update question finds its Yes already waiting when it is
        // asked.
        if (answerUpdate)
            user.answer(Interaction::Yes);
        Startup::Options o;
        o.programFolder = folder.path();
        // Zero seconds keeps the splash screen from delaying the main window that the tests wait
        // for.
        o.splashSeconds = 0;
        startup = std::make_unique<Startup>(o);
        startup->start();
    }
    // Waits up to ten seconds for formShown. False means the window never reported being shown,
    // and the caller's QVERIFY fails.
    bool waitShown()
    {
        QSignalSpy shown(&window(), &TfrmMain::formShown);
        return shown.wait(10000);
    }
    ~Program()
    {
        // The flag is raised only while the window closes and lowered right after. Once a Program
        // is gone the flag is false again, so the check in updateEndsTheProgram sees only what its
        // own program set.
        updateStarted = true;
        window().close();
        updateStarted = false;
    }
    TfrmMain& window() { return startup->mainWindow(); }
    Tdm& dm() { return startup->dm(); }
    void click(const char* name)
    {
        // The buttons live on the pgUTIL page. Switching to it first makes them visible, which
        // both the check below and the mouse click need.
        auto* pages = window().findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        pages->setCurrentWidget(window().findChild<QWidget*>(QStringLiteral("pgUTIL")));
        auto* b = window().findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b && b->isVisible(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool archiveOpen()
    {
        // A lost connection answers at once. Otherwise every view must have its table open and be
        // active, so one closed view makes the whole archive count as closed.
        if (!dm().isConnected())
            return false;
        for (Table* t : dm().views())
            if (!dm().isTableOpen(t->tableName()) || !t->isActive())
                return false;
        return true;
    }
};

} // namespace

class TestMaintenanceWindows : public QObject
{
    Q_OBJECT

private slots:
    void backupFromTheMainWindow()
    {
        Program p;
        QVERIFY(p.waitShown());
        QVERIFY(p.archiveOpen());
        // This is the name the dialog must propose: the Salvataggi sub-folder of the program
        // folder, then ZOL_ with today's date as six ddMMyy digits, then .ZIP.
        const QString expected = p.folder.path() + QStringLiteral("Salvataggi/ZOL_") +
                                 QDate::currentDate().toString(QStringLiteral("ddMMyy")) + QStringLiteral(".ZIP");
        bool closedMeanwhile = false;
        // Runs while the backup dialog is modal. It records whether the archive was closed at that
        // moment and checks that the target folder already exists and the proposed name. It then
        // saves and closes, so the click below can return.
        ModalWatcher watcher([&](QWidget* w) {
            auto* dlg = qobject_cast<TdlgBckRstBox*>(w);
            QVERIFY(dlg);
            closedMeanwhile = !p.dm().isConnected();
            QVERIFY(QFileInfo(p.folder.path() + QStringLiteral("Salvataggi")).isDir());
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("txtToFile"));
            QCOMPARE(name->text(), expected);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bsalva")), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bChiudi")), Qt::LeftButton);
        });
        p.click("bSalvataggio");
        // Exactly one modal window appeared. After it closed, the archive is open again and the
        // file starts with "PK", the signature a zip file begins with.
        QCOMPARE(watcher.seen(), 1);
        QVERIFY(closedMeanwhile);
        QVERIFY(p.archiveOpen());
        QVERIFY(ziptest::readFile(expected).startsWith("PK"));
        QCOMPARE(p.user.messages.last().title, QStringLiteral("Salvataggio Archivio"));
    }

    // Both rows end with the archive reopened; only the filings found and the last message differ.
    void restoreFromTheMainWindow_data()
    {
        QTest::addColumn<bool>("good");
        QTest::newRow("a good backup") << true;
        QTest::newRow("a damaged backup") << false;
    }
    void restoreFromTheMainWindow()
    {
        QFETCH(bool, good);
        // The office's archive with two filings, saved.
        TestFolder office;
        {
            // This Tdm belongs to the office folder and is destroyed at the closing brace, before
            // its table files are zipped below.
            ScriptedInteraction user;
            Tdm dm(office.path());
            dm.DataModuleCreate();
            QString error;
            QVERIFY2(test::fillSampleArchive(dm, &error), qPrintable(error));
        }
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("ZOL_010224.ZIP"));
        QString error;
        QVERIFY2(writeBackupZip(archiveTableFiles(office.dataPath()), zip, {}, &error), qPrintable(error));
        // Keeping only the first 2000 bytes cuts the zip short, and the restore must then fail.
        if (!good)
            QVERIFY(ziptest::writeFile(zip, ziptest::readFile(zip).left(2000)));

        Program p;
        QVERIFY(p.waitShown());
        // The program's own archive starts with no filings, so two rows afterwards can only come
        // from the backup.
        QCOMPARE(p.dm().ttDENUNCE.rowCount(), 0);
        bool closedMeanwhile = false;
        ModalWatcher watcher([&](QWidget* w) {
            auto* dlg = qobject_cast<TdlgBckRstBox*>(w);
            QVERIFY(dlg);
            closedMeanwhile = !p.dm().isConnected();
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("txtFromFile"));
            // The restore dialog proposes no file. The Yes is queued before bRipristina is
            // pressed, so a question asked by the restore finds its answer.
            QVERIFY(name->text().isEmpty());
            name->setText(zip);
            p.user.answer(Interaction::Yes);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bRipristina")), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bChiudi")), Qt::LeftButton);
        });
        p.click("bRipristino");
        QCOMPARE(watcher.seen(), 1);
        QVERIFY(closedMeanwhile);
        // Reopened in both rows: a damaged backup still leaves the archive open, with zero filings
        // and an "Errore" message instead.
        QVERIFY(p.archiveOpen());
        // The filing list shows the archive now open.
        QCOMPARE(p.dm().ttDENUNCE.rowCount(), good ? 2 : 0);
        QCOMPARE(p.user.messages.last().title, good ? QStringLiteral("Ripristino Archivio") : QStringLiteral("Errore"));
    }

    void repairFromTheMainWindow()
    {
        Program p;
        QVERIFY(p.waitShown());
        bool closedMeanwhile = false;
        int offered = 0;
        ModalWatcher watcher([&](QWidget* w) {
            auto* dlg = qobject_cast<TdlgRepairBox*>(w);
            QVERIFY(dlg);
            closedMeanwhile = !p.dm().isConnected();
            // Read before IncAllBtn moves every entry out of SrcList. Ten is the number of tables
            // the fresh archive offers.
            offered = dlg->findChild<QListWidget*>(QStringLiteral("SrcList"))->count();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("IncAllBtn")), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnRepair")), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnUscita")), Qt::LeftButton);
        });
        p.click("bRipara");
        QCOMPARE(watcher.seen(), 1);
        QVERIFY(closedMeanwhile);
        QCOMPARE(offered, 10);
        QVERIFY(p.archiveOpen());
        // Repairing a healthy archive ends without any message box.
        QVERIFY(p.user.messages.isEmpty());
    }

    void supportMessage()
    {
        Program p;
        QVERIFY(p.waitShown());
        p.click("bUtilEmail");
        QCOMPARE(p.user.openedUrls.size(), 1);
        QCOMPARE(p.user.openedUrls.first().scheme(), QStringLiteral("mailto"));
        // The whole encoded URL is percent-decoded, so the CRLF line breaks of the body can be
        // matched literally.
        const QString body = QString::fromUtf8(QByteArray::fromPercentEncoding(p.user.openedUrls.first().toEncoded()));
        QVERIFY2(body.contains(QStringLiteral("Cliente: COMUNE DI FORLI'\r\nResponsabile: ROSSI MARIO\r\n")),
                 qPrintable(body));
    }

    // From the question at start: the new version is found, checked and handed over; the program
    // then ends without asking.
    void updateEndsTheProgram()
    {
        // Any bytes serve as the setup file; only their SHA-256, published in release.inf, must
        // match what is downloaded.
        const QByteArray setup(200000, 'S');
        LocalHttpServer server;
        server.set(QStringLiteral("/release.inf"),
                   {200,
                    "VERSIONE=9.0\nSETUP=zol-9.0.exe\nSHA256=" +
                        QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex() + "\n",
                    false});
        server.set(QStringLiteral("/zol-9.0.exe"), {200, setup, false});
        QTemporaryDir downloads;

        // The dialog comes from the start-up question. The callback points its check at the local
        // server and at a temporary download folder, then presses bVerifica. It waits up to 20
        // seconds for finished while the dialog is still modal.
        ModalWatcher watcher([&](QWidget* w) {
            auto* dlg = qobject_cast<TdlgUpdateBox*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Aggiornamento via Internet"));
            dlg->check().setInfoUrl(server.url(QStringLiteral("/release.inf")));
            dlg->check().setDownloadFolder(downloads.path());
            QSignalSpy finished(&dlg->check(), &UpdateCheck::finished);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("bVerifica")), Qt::LeftButton);
            QVERIFY(finished.wait(20000));
        });
        Program p(0, true);              // the last start was long ago: the question comes, answered Yes
        p.user.answer(Interaction::Yes); // download the new version
        QVERIFY(p.waitShown());
        QCOMPARE(watcher.seen(), 1);
        QCOMPARE(p.user.texts().first(),
                 QStringLiteral("Si vuole verificare se è disponibile qualche aggiornamento del Programma ?"));
        // The hand-over shows in three ways: updateStarted is set, the downloaded setup is opened
        // as a local file URL, and the window is hidden. No text mentions "terminare", so the
        // closing question never came.
        QVERIFY(updateStarted);
        QCOMPARE(p.user.openedUrls,
                 QList<QUrl>{QUrl::fromLocalFile(downloads.filePath(QStringLiteral("zol-9.0.exe")))});
        QVERIFY(!p.window().isVisible());
        for (const QString& t : p.user.texts())
            QVERIFY2(!t.contains(QStringLiteral("terminare")), qPrintable(t));
        // Both queued Yes answers were used, and exactly the two questions they answered were
        // shown.
        QCOMPARE(p.user.pendingAnswers(), 0);
        // Nothing else ran after the update was handed over (the settings window, for one).
        QCOMPARE(p.user.messages.size(), 2);
    }
};

QTEST_MAIN(TestMaintenanceWindows)
#include "tst_maintenancewindows.moc"
