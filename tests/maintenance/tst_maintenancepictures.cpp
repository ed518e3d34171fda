// Pictures of the maintenance windows in use, written as PNG files into <build>/pictures/ so
// that anyone can look at them without clicking through the program.

#include "LocalHttpServer.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/HintSettings.h"
#include "archive/Tdm.h"
#include "maintenance/forms/TdlgBckRstBox.h"
#include "maintenance/forms/TdlgRepairBox.h"
#include "maintenance/forms/TdlgUpdateBox.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

// Opens the maintenance dialogs for backup and restore, repair and update, drives them with mouse
// clicks and scripted answers, and saves grabs of them as PNG files into the pictures folder under
// ZOL_BINARY_DIR. initTestCase must run first, since it sets the output folder and the application
// font. Every slot shows its dialog through settle before grabbing it. save fails the test when a
// grab is null or looks blank. The update check talks only to a local HTTP server.
class TestMaintenancePictures : public QObject
{
    Q_OBJECT

private:
    // Ends with a slash, so save appends the file name directly.
    QString m_dir;

    void save(const QPixmap& pixmap, const QString& name)
    {
        QVERIFY(!pixmap.isNull());
        const QImage img = pixmap.toImage();
        // Samples every fifth pixel both ways: a 400×300 grab gives 80×60 = 4800 samples, and more
        // than three distinct colours means something was drawn.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 5)
            for (int x = 0; x < img.width(); x += 5)
                colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() > 3, qPrintable(name));
        const QString path = m_dir + name + QStringLiteral(".png");
        QVERIFY2(pixmap.save(path), qPrintable(path));
        qInfo("%s", qPrintable(path));
    }

    static void settle(QWidget* w)
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        // Processes events for 30 ms so that pending paints reach the widget before it is grabbed.
        QTest::qWait(30);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("ZOL_BINARY_DIR"));
        m_dir = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
        QVERIFY(QDir().mkpath(m_dir));
        applyHintSettings(*qApp);
        const QFontMetrics fm(QApplication::font());
        // The Italian texts use à, so the font must have that glyph.
        QVERIFY(fm.inFont(QChar(0x00E0)));
    }

    void backupAndRestore()
    {
        TestFolder folder;
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("Salvataggi")));
        ScriptedInteraction user;
        TdlgBckRstBox backup;
        backup.mode = TdlgBckRstBox::Backup;
        backup.namePrefix = QStringLiteral("ZOL");
        backup.extension = QStringLiteral("ZIP");
        backup.targetFolder = folder.path() + QStringLiteral("Salvataggi/");
        backup.dataFolder = folder.dataPath();
        settle(&backup);
        save(backup.grab(), QStringLiteral("salvataggio"));
        // While it works: the log growing, the bar half-way.
        auto* bar = backup.findChild<QProgressBar*>(QStringLiteral("pbBck"));
        QPixmap working;
        // Grabs only the first frame at 45% or more while the bar is visible. If no such value
        // arrives, working stays null and save fails.
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
            if (working.isNull() && v >= 45 && bar->isVisible())
                working = backup.grab();
        });
        // The backup's suggested target file is read before the click, and the restore below reads
        // from this same file.
        const QString zip = backup.findChild<QLineEdit*>(QStringLiteral("txtToFile"))->text();
        QTest::mouseClick(backup.findChild<QPushButton*>(QStringLiteral("bsalva")), Qt::LeftButton);
        save(working, QStringLiteral("salvataggio-in-corso"));
        save(backup.grab(), QStringLiteral("salvataggio-eseguito"));

        TdlgBckRstBox restore;
        restore.mode = TdlgBckRstBox::Restore;
        restore.extension = QStringLiteral("zip");
        restore.dataFolder = folder.dataPath();
        settle(&restore);
        restore.findChild<QLineEdit*>(QStringLiteral("txtFromFile"))->setText(zip);
        // Scripts Yes as the answer to the confirmation question the restore asks.
        user.answer(Interaction::Yes);
        QTest::mouseClick(restore.findChild<QPushButton*>(QStringLiteral("bRipristina")), Qt::LeftButton);
        save(restore.grab(), QStringLiteral("ripristino-eseguito"));
    }

    void repair()
    {
        TestFolder folder;
        ScriptedInteraction user;
        Tdm dm(folder.path());
        TdlgRepairBox box(dm);
        box.load(folder.dataPath());
        settle(&box);
        save(box.grab(), QStringLiteral("riparazione"));
        auto* src = box.findChild<QListWidget*>(QStringLiteral("SrcList"));
        for (const char* t : {"RICHIESTE.DAT", "CATASTO.DAT"}) {
            // Clearing the selection first makes each click include exactly one table.
            src->clearSelection();
            src->findItems(QLatin1String(t), Qt::MatchExactly).first()->setSelected(true);
            QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("IncludeBtn")), Qt::LeftButton);
        }
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnRepair")), Qt::LeftButton);
        save(box.grab(), QStringLiteral("riparazione-eseguita"));
    }

    void update()
    {
        LocalHttpServer server;
        // The test expects the check to report that no update is available for this release file.
        server.set(QStringLiteral("/release.inf"), {200, "VERSIONE=8.14\n", false});
        ScriptedInteraction user;
        TdlgUpdateBox box;
        box.check().setInfoUrl(server.url(QStringLiteral("/release.inf")));
        settle(&box);
        save(box.grab(), QStringLiteral("aggiornamento"));
        // The spy is connected before the click so the finished signal cannot be missed.
        QSignalSpy finished(&box.check(), &UpdateCheck::finished);
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("bVerifica")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(user.texts(),
                 QStringList{QStringLiteral("Al momento nessun aggiornamento è disponibile per questo prodotto.")});
        save(box.grab(), QStringLiteral("aggiornamento-verificato"));
    }
};

// Unlike the GUI-less main of the crash test, this creates a full QApplication, which the widgets
// need.
QTEST_MAIN(TestMaintenancePictures)
#include "tst_maintenancepictures.moc"
