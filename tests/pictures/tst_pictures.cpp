// Pictures of the windows of the start-up, the main window and the settings, with sample data,
// written as PNG files into <build>/pictures/ so that anyone can look at the program without
// clicking through it. Each picture is checked to hold something drawn.

#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/HintSettings.h"
#include "app/forms/Startup.h"
#include "app/forms/TdlgAboutBox.h"
#include "app/forms/TdlgImpostazioni.h"
#include "app/forms/TdlgMemo.h"
#include "app/forms/TfrmMain.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "interaction/forms/TdlgPassword.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

class TestPictures : public QObject
{
    Q_OBJECT

private:
    // This is the output folder, ending with '/'. initTestCase sets it, and save() prepends it to
    // every file name.
    QString m_dir;

    // Saves the picture and checks that it is not one flat colour.
    void save(const QPixmap& pixmap, const QString& name)
    {
        QVERIFY(!pixmap.isNull());
        const QImage img = pixmap.toImage();
        QSet<QRgb> colours;
        // The image is sampled at every 7th pixel in each direction; for 1280×800 that is 183 ×
        // 115 samples. More than three distinct colours counts as something drawn.
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7)
                colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() > 3, qPrintable(name));
        const QString path = m_dir + name + QStringLiteral(".png");
        QVERIFY2(pixmap.save(path), qPrintable(path));
        // The path of every picture written is printed, so it can be found from the test log.
        qInfo("%s", qPrintable(path));
    }

    // The window is shown and the test waits for it to be exposed, then waits 50 ms more for
    // layout and painting. A window that never becomes exposed only produces a warning, and the
    // picture is still taken.
    static void settleLayout(QWidget* w)
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        // ZOL_BINARY_DIR must be set by the build; otherwise every test would have nowhere to
        // write.
        QVERIFY(!qEnvironmentVariableIsEmpty("ZOL_BINARY_DIR"));
        m_dir = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
        QVERIFY(QDir().mkpath(m_dir));
        applyHintSettings(*qApp);
        // Without fonts the pictures would show empty boxes.
        const QFontMetrics fm(QApplication::font());
        // The checks use à (U+00E0) and € (U+20AC), two characters the Italian texts need.
        QVERIFY(fm.inFont(QChar(0x00E0)));
        QVERIFY(fm.inFont(QChar(0x20AC)));
    }

    void startUpWindows()
    {
        // Splash mode shows the same dialog as the start-up screen rather than the "about" box.
        TdlgAboutBox splash(nullptr, TdlgAboutBox::Mode::Splash);
        splash.setVersion(versionText());
        settleLayout(&splash);
        save(splash.grab(), QStringLiteral("splash"));

        TdlgAboutBox about;
        about.setVersion(versionText());
        settleLayout(&about);
        save(about.grab(), QStringLiteral("about"));

        TdlgMemo memo;
        settleLayout(&memo);
        save(memo.grab(), QStringLiteral("storico-versioni"));
    }

    void mainWindow()
    {
        TestFolder folder;
        ScriptedInteraction user;
        // ZOL.INI is written as raw bytes before start-up, with the client already named and
        // PRIMAESECUZIONE=0. PROVAUPDATE is set to today's dayNumber.
        QFile ini(folder.filePath(QStringLiteral("ZOL.INI")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORL\xCC\r\nBELFIORE=D704\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n"
                  "PROVAUPDATE=" +
                  QByteArray::number(dayNumber(QDate::currentDate())) + "\r\n");
        ini.close();
        Startup::Options o;
        o.programFolder = folder.path();
        // With zero splash seconds, start-up reaches the main window without pausing.
        o.splashSeconds = 0;
        Startup s(o);
        s.start();
        // The test waits up to 5 s for formShown before drawing anything.
        QSignalSpy shown(&s.mainWindow(), &TfrmMain::formShown);
        QVERIFY(shown.wait(5000));
        TfrmMain& w = s.mainWindow();
        w.showNormal();
        // A fixed size keeps every main-window picture at the same 1280×800.
        w.resize(1280, 800);

        // Sample filings in the three states.
        Tdm& dm = s.dm();
        for (int year : {2009, 2010, 2011})
            QVERIFY(CreateDenuncia(dm, year));
        // Rows 0 and 1 get STATO "T" and "C". The 2012 filing is created afterwards, so it keeps
        // whatever state CreateDenuncia gives it.
        for (int row : {0, 1}) {
            dm.ttDENUNCE.moveTo(row);
            QVERIFY(dm.ttDENUNCE.edit());
            dm.ttDENUNCE.setValue(QStringLiteral("STATO"), row == 0 ? QStringLiteral("T") : QStringLiteral("C"));
            QVERIFY(dm.ttDENUNCE.post());
        }
        QVERIFY(CreateDenuncia(dm, 2012));

        auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        // The names are indexed by tab position, so this list needs one entry for every tab in
        // PageControl1.
        const QStringList names{QStringLiteral("principale"), QStringLiteral("gestione-dei-dati"),
                                QStringLiteral("utilita")};
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QTest::qWait(50);
            save(w.grab(), QStringLiteral("main-") + names[i]);
        }
        // updateStarted is raised only while the window closes and is lowered right after, so
        // later tests see it false.
        updateStarted = true;
        w.close();
        updateStarted = false;
    }

    void settingsDialog()
    {
        TestFolder folder;
        Tdm dm(folder.path());
        ScriptedInteraction user;
        dm.DataModuleCreate();
        // The name is cleared after DataModuleCreate so the first picture shows the dialog with no
        // client set.
        dm.EnteSettings.DENOMINAZIONE.clear();
        TdlgImpostazioni dlg(dm);
        settleLayout(&dlg);
        save(dlg.grab(), QStringLiteral("impostazioni-vuota"));

        // Typing part of a name: the list of matching municipalities.
        QComboBox* citta = dlg.findChild<QComboBox*>(QStringLiteral("ecitta"));
        citta->lineEdit()->setFocus();
        QTest::keyClicks(citta->lineEdit(), QStringLiteral("forl"));
        QWidget* popup = citta->completer()->popup();
        // Typing "forl" opens the completer's list; QTRY_VERIFY polls until it becomes visible.
        QTRY_VERIFY(popup->isVisible());
        QTest::qWait(50);
        save(popup->grab(), QStringLiteral("impostazioni-ricerca-comune"));
        // Down moves to a row of the list and Return accepts it, which fills the municipality.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        const auto edit = [&dlg](const char* n) { return dlg.findChild<QLineEdit*>(QLatin1String(n)); };
        edit("eindirizzo")->setText(QStringLiteral("PIAZZA SAFFI, 8"));
        edit("ecodfisc")->setText(QStringLiteral("00606620409"));
        edit("etel")->setText(QStringLiteral("0543 712111"));
        edit("eemail")->setText(QStringLiteral("PROTOCOLLO@COMUNE.FORLI.FC.IT"));
        edit("eresp")->setText(QStringLiteral("ARCH. ROSSI MARIA"));
        QTest::qWait(50);
        save(dlg.grab(), QStringLiteral("impostazioni-compilata"));

        // The group "Archivio" with the server archive chosen.
        QComboBox* motore = dlg.findChild<QComboBox*>(QStringLiteral("cbMotore"));
        // The engine is chosen by its item data, not by its text. If the item is missing, findData
        // returns -1, which leaves the combo box with no selection.
        motore->setCurrentIndex(motore->findData(QStringLiteral("POSTGRESQL")));
        edit("eServer")->setText(QStringLiteral("db01.comune.forli.fc.it"));
        edit("eDatabase")->setText(QStringLiteral("zol"));
        edit("eUtente")->setText(QStringLiteral("ufficiotecnico"));
        QComboBox* ssl = dlg.findChild<QComboBox*>(QStringLiteral("cbSSL"));
        ssl->setCurrentIndex(ssl->findData(QStringLiteral("require")));
        QTest::qWait(50);
        save(dlg.grab(), QStringLiteral("impostazioni-archivio-server"));
        // The "Archivio" group is grabbed on its own as well, giving a close-up picture.
        QWidget* group = dlg.findChild<QWidget*>(QStringLiteral("gArchivio"));
        QVERIFY(group);
        save(group->grab(), QStringLiteral("impostazioni-archivio"));

        // The masked box "Prova connessione" asks the password in, with something typed.
        TdlgPassword password(QStringLiteral("Prova connessione"),
                              QStringLiteral("Password dell'utente ufficiotecnico per il database zol sul server "
                                             "db01.comune.forli.fc.it:5432:"));
        password.findChild<QLineEdit*>(QStringLiteral("ePassword"))->setText(QStringLiteral("segreta"));
        settleLayout(&password);
        save(password.grab(), QStringLiteral("impostazioni-password"));
    }
};

// QTEST_MAIN, unlike the GUI-less variant, creates a QApplication, which the widgets need.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
