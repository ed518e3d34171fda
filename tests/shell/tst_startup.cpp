// The start of the program and its end: the splash, the first showing of the main window with
// the weekly update question, PROVAUPDATE, the settings dialog or the incomplete-data message,
// the exit question, and the settings file written at the end.

#include "ModalWatcher.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "app/forms/Startup.h"
#include "app/forms/TdlgImpostazioni.h"
#include "app/forms/TfrmMain.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "interaction/forms/QtInteraction.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// Fixed date returned by every Startup's today(), so each day count in these tests is measured
// from it and not from the clock.
const QDate kToday(2024, 3, 15);
// The text that ScriptedInteraction records when the start asks about updates; rows compare the
// recorded texts with lists built from it.
const QString kUpdateQuestion =
    QStringLiteral("Si vuole verificare se è disponibile qualche aggiornamento del Programma ?");

// Gives the marker "(missing)" when the file cannot be opened, so a comparison with the expected
// bytes fails showing that marker and not an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Does nothing when the file cannot be opened, so the test then starts with no settings file
// there.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Starts the program on folder and waits for the main window's first showing.
bool startAndShow(Startup& s)
{
    // The spy is made after start() returns, so the call gives true only if formShown is emitted
    // within five seconds of that point.
    s.start();
    QSignalSpy shown(&s.mainWindow(), &TfrmMain::formShown);
    return shown.count() > 0 || shown.wait(5000);
}

// splashSeconds 0 removes the splash wait, and today is pinned to kToday, so PROVAUPDATE values
// can be predicted.
Startup::Options options(const TestFolder& folder)
{
    Startup::Options o;
    o.programFolder = folder.path();
    o.splashSeconds = 0;
    o.today = [] { return kToday; };
    return o;
}

// Fills the settings dialog as a user does, choosing the town in the list, and saves.
void fillAndSave(QWidget* dialog)
{
    // Finds a line edit of the dialog by object name; a wrong name gives null.
    const auto edit = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
    // The denomination is emptied first, yet the saved file holds COMUNE DI ROMA, so choosing the
    // town below is what fills it in.
    edit("edenom")->clear();
    QComboBox* citta = dialog->findChild<QComboBox*>(QStringLiteral("ecitta"));
    // The list is opened and the choice is made in its view with Return, the way a user picks it,
    // not by setting the combo's index directly.
    citta->showPopup();
    QAbstractItemView* v = citta->view();
    // Looks in column 3 of the list's model for exactly H501 and takes at most one hit.
    // siblingAtColumn(0) moves to the first column of that row. With no hit, value(0) is an
    // invalid index and no town is chosen.
    const QModelIndexList hit =
        v->model()->match(v->model()->index(0, 3), Qt::DisplayRole, QStringLiteral("H501"), 1, Qt::MatchExactly);
    v->setCurrentIndex(hit.value(0).siblingAtColumn(0));
    QTest::keyClick(v, Qt::Key_Return);
    edit("eindirizzo")->setText(QStringLiteral("VIA DEL CAMPIDOGLIO, 1"));
    edit("ecodfisc")->setText(QStringLiteral("02438750586"));
    // The leading spaces are kept on purpose: the expected file writes RESPONSABILE quoted with
    // them, and the second start reads them back.
    edit("eresp")->setText(QStringLiteral("  ARCH. BIANCHI"));
    // Saving ends the modal dialog, so the ModalWatcher callback returns and the start goes on.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bSalvaConf")), Qt::LeftButton);
}

} // namespace

// Each slot makes its own TestFolder and Startup. ScriptedInteraction records every message and
// hands out queued answers in order; ModalWatcher acts on each modal widget and counts them.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // No settings file: the update question, then the settings dialog; after "Salva" and the
    // exit the file holds every key; a second start on the same day asks nothing.
    void firstStartThenSecond()
    {
        // A fresh folder with no ZOL.INI, so the start takes the "no file" path: the update
        // question and the settings dialog.
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString ini = folder.filePath(QStringLiteral("ZOL.INI"));
        QVERIFY(!QFile::exists(ini));
        {
            // These objects live only inside the braces, so they go out of scope before the file
            // is compared and the second start begins on what the first left on disk.
            ScriptedInteraction user;
            // No answers the update question that a missing file brings.
            user.answer(Interaction::No);
            // Runs fillAndSave on the modal settings dialog when it appears and records that
            // dialog's class name.
            ModalWatcher settings(fillAndSave);
            Startup s(options(folder));
            QVERIFY(startAndShow(s));
            // Only the update question is recorded; the settings dialog is not a message.
            QCOMPARE(user.texts(), QStringList{kUpdateQuestion});
            QCOMPARE(user.messages.first().title, QStringLiteral("Verifica aggiornamenti"));
            QCOMPARE(settings.className(), QStringLiteral("zol::TdlgImpostazioni"));
            QVERIFY(s.mainWindow().isVisible());
            QVERIFY(s.mainWindow().isMaximized());

            // Yes is queued for the exit question that clicking btnUscita raises, and the window
            // then hides.
            user.answer(Interaction::Yes);
            QTest::mouseClick(s.mainWindow().findChild<QPushButton*>(QStringLiteral("btnUscita")), Qt::LeftButton);
            QVERIFY(!s.mainWindow().isVisible());
            // finish() writes the settings file; the exit question stays the last recorded text.
            s.finish();
            QCOMPARE(user.texts().last(), QStringLiteral("Si vuole terminare il programma ?"));
        }
        // CRLF endings, every ENTE key even when empty, RESPONSABILE quoted because of its leading
        // spaces. PROVAUPDATE holds today's day number even though the update answer was No.
        const QByteArray expected = "[ENTE]\r\n"
                                    "DENOMINAZIONE=COMUNE DI ROMA\r\n"
                                    "INDIRIZZO=VIA DEL CAMPIDOGLIO, 1\r\n"
                                    "CAP=00118\r\n"
                                    "CITTA=ROMA\r\n"
                                    "PROVINCIA=RM\r\n"
                                    "CODICEFISCALE=02438750586\r\n"
                                    "TEL=\r\n"
                                    "FAX=\r\n"
                                    "EMAIL=\r\n"
                                    "RESPONSABILE=\"  ARCH. BIANCHI\"\r\n"
                                    "BELFIORE=H501\r\n"
                                    "\r\n"
                                    "[ESEG]\r\n"
                                    "PRIMAESECUZIONE=0\r\n"
                                    "PROVAUPDATE=" +
                                    QByteArray::number(dayNumber(kToday)) + "\r\n";
        QCOMPARE(readAll(ini), expected);

        ScriptedInteraction user;
        // Any modal widget is closed and counted, so an unexpected dialog cannot block the run and
        // is caught by the check on seen().
        ModalWatcher anyDialog([](QWidget* w) { w->close(); });
        Startup s(options(folder));
        QVERIFY(startAndShow(s));
        // Lets events that come after the first showing run, so a late question or dialog would
        // still be recorded before the checks.
        QTest::qWait(50);
        QCOMPARE(user.texts(), QStringList());
        QCOMPARE(anyDialog.seen(), 0);
        QCOMPARE(s.dm().EnteSettings.RESPONSABILE, QStringLiteral("  ARCH. BIANCHI"));
        // Setting updateStarted makes the close skip the exit question, as in the "during an
        // update download" row of exitQuestion. It is cleared at once so no later close is
        // affected.
        updateStarted = true; // ends without the question
        s.mainWindow().close();
        updateStarted = false;
        s.finish();
        // A second finish with unchanged settings writes the same bytes.
        QCOMPARE(readAll(ini), expected);
    }

    void formShow_data()
    {
        // An empty value means no settings file; answer 0 means no answer is queued; updateChecks
        // counts calls of the update launcher.
        QTest::addColumn<QByteArray>("file"); // empty: no settings file
        QTest::addColumn<int>("answer");      // to the update question, when it comes
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("settingsDialog");
        QTest::addColumn<int>("updateChecks");

        // Builds a file with LF endings whose PROVAUPDATE is daysAgo before kToday. For example,
        // daysAgo 7 gives dayNumber(kToday) - 7, and -30 gives a day 30 after it.
        const auto ini = [](int daysAgo, const char* belfiore, const char* prima, const char* denominazione) {
            return QByteArray("[ENTE]\nDENOMINAZIONE=") + denominazione + "\nBELFIORE=" + belfiore +
                   "\n[ESEG]\nPRIMAESECUZIONE=" + prima +
                   "\nPROVAUPDATE=" + QByteArray::number(dayNumber(kToday) - daysAgo) + "\n";
        };
        const QString incomplete = QStringLiteral("I dati dell'Ente non sono completi.");
        // Rows 0 to 6 days old ask nothing, while 7 and 8 days ask. An empty BELFIORE or
        // PRIMAESECUZIONE=1 opens the dialog. An empty or blank denomination with a code brings
        // the incomplete-data message. Both empty brings the dialog alone.
        QTest::newRow("no file") << QByteArray() << int(Interaction::No) << QStringList{kUpdateQuestion} << true << 0;
        QTest::newRow("same day") << ini(0, "H501", "0", "COMUNE DI ROMA") << 0 << QStringList{} << false << 0;
        QTest::newRow("next day") << ini(1, "H501", "0", "COMUNE DI ROMA") << 0 << QStringList{} << false << 0;
        QTest::newRow("six days") << ini(6, "H501", "0", "COMUNE DI ROMA") << 0 << QStringList{} << false << 0;
        QTest::newRow("seven days, no") << ini(7, "H501", "0", "COMUNE DI ROMA") << int(Interaction::No)
                                        << QStringList{kUpdateQuestion} << false << 0;
        QTest::newRow("eight days, yes") << ini(8, "H501", "0", "COMUNE DI ROMA") << int(Interaction::Yes)
                                         << QStringList{kUpdateQuestion} << false << 1;
        QTest::newRow("code empty") << ini(1, "", "0", "COMUNE DI ROMA") << 0 << QStringList{} << true << 0;
        QTest::newRow("never ended") << ini(1, "H501", "1", "COMUNE DI ROMA") << 0 << QStringList{} << true << 0;
        QTest::newRow("denomination empty") << ini(1, "H501", "0", "") << 0 << QStringList{incomplete} << false << 0;
        QTest::newRow("denomination blank")
            << ini(1, "H501", "0", "\"  \"") << 0 << QStringList{incomplete} << false << 0;
        QTest::newRow("denomination empty, code empty") << ini(1, "", "0", "") << 0 << QStringList{} << true << 0;
        // A PROVAUPDATE 30 days ahead asks nothing, yet the check on PROVAUPDATE below still
        // expects it to become today.
        QTest::newRow("a date in the future") << ini(-30, "H501", "0", "X") << 0 << QStringList{} << false << 0;
    }
    void formShow()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, answer);
        TestFolder folder;
        if (!file.isEmpty())
            writeAll(folder.filePath(QStringLiteral("ZOL.INI")), file);
        ScriptedInteraction user;
        // Nothing is queued for rows with 0. pendingAnswers() at the end proves every queued
        // answer was used, so a question that never came would fail the row.
        if (answer)
            user.answer(answer);
        // Cancels the settings dialog with bAnnullaConf; only the count of dialogs seen is
        // checked.
        ModalWatcher settings([](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("bAnnullaConf")), Qt::LeftButton);
        });
        Startup s(options(folder));
        int checks = 0;
        s.start();
        // The launcher is replaced after start() but before the showing, so a Yes to the update
        // question counts here instead of running a check.
        s.mainWindow().launchers.aggiornamenti = [&checks] { ++checks; };
        QSignalSpy shown(&s.mainWindow(), &TfrmMain::formShown);
        QVERIFY(shown.wait(5000));
        // Gives the question and the dialog that follow the showing time to run before the checks.
        QTest::qWait(30);
        QTEST(user.texts(), "texts");
        QTEST(settings.seen() == 1, "settingsDialog");
        QTEST(checks, "updateChecks");
        // Every row, including those that never ask, ends with PROVAUPDATE set to today.
        QCOMPARE(s.dm().EnteSettings.PROVAUPDATE, dayNumber(kToday));
        QCOMPARE(s.mainWindow().findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), 0);
        QCOMPARE(user.pendingAnswers(), 0);
    }

    // The splash shows the version while the archive opens and is freed at the first showing.
    void splash()
    {
        TestFolder folder;
        // A complete file with today's PROVAUPDATE, so no question or dialog comes after the
        // splash.
        writeAll(folder.filePath(QStringLiteral("ZOL.INI")),
                 "[ENTE]\nBELFIORE=H501\n[ESEG]\nPRIMAESECUZIONE=0\nPROVAUPDATE=" +
                     QByteArray::number(dayNumber(kToday)) + "\n");
        ScriptedInteraction user;
        Startup::Options o = options(folder);
        o.splashSeconds = 1;
        Startup s(o);
        s.start();
        QWidget* splash = nullptr;
        // The splash is found as the visible top-level widget named splash, right after start()
        // returns.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("splash") && w->isVisible())
                splash = w;
        QVERIFY(splash);
        QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("ver"))->text(), QStringLiteral("Versione: 8.14"));
        // QPointer turns null when the splash widget is deleted, which is how its freeing is seen.
        QPointer<QWidget> watch(splash);
        // Half-way through the wait the splash is still on the screen.
        bool shownDuringWait = false;
        // 500 ms is half of the one-second splash time set above.
        QTimer::singleShot(500, [&] { shownDuringWait = watch && watch->isVisible(); });
        // Waits up to three seconds for the splash to be deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!watch, 3000);
        QVERIFY(shownDuringWait);
    }

    // A message of the start (here: no data folder) comes up over the splash, as its own window
    // above it: the splash does not stay on top of everything and hide it.
    void startMessageAboveTheSplash()
    {
        // No dati/ folder is made, so the start reports a missing data folder.
        QTemporaryDir dir; // a program folder without dati/
        writeAll(dir.filePath(QStringLiteral("ZOL.INI")),
                 "[ENTE]\nBELFIORE=H501\n[ESEG]\nPRIMAESECUZIONE=0\nPROVAUPDATE=" +
                     QByteArray::number(dayNumber(kToday)) + "\n");
        QtInteraction qt;
        InteractionGuard guard(&qt);
        QString text;
        QWidget* parent = nullptr;
        bool transientOfSplash = false;
        bool splashOnTop = true;
        // Records the box's text, its parent and that parent's stay-on-top flag and transient
        // link, then accepts the box so start() can go on. A failed QVERIFY here only leaves the
        // callback.
        ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            parent = box->parentWidget();
            if (parent) {
                splashOnTop = parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                transientOfSplash = box->windowHandle()->transientParent() == parent->windowHandle();
            }
            box->accept();
        });
        // Built by hand because options() takes a TestFolder and this test uses a bare
        // QTemporaryDir.
        Startup::Options o;
        o.programFolder = dir.path();
        o.splashSeconds = 0;
        o.today = [] { return kToday; };
        Startup s(o);
        s.start();
        QCOMPARE(watcher.seen(), 1);
        // The expected path uses native separators and ends with dati/ plus its trailing
        // separator.
        QCOMPARE(text, QStringLiteral("La cartella dei dati %1 non esiste.")
                           .arg(QDir::toNativeSeparators(dir.path() + QStringLiteral("/dati/"))));
        QVERIFY(parent);
        QCOMPARE(parent->objectName(), QStringLiteral("splash"));
        QVERIFY(transientOfSplash);
        QVERIFY(!splashOnTop);
    }

    void exitQuestion_data()
    {
        // answer 0 means no question is expected, and none is queued.
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no keeps the program") << int(Interaction::No) << false << false;
        QTest::newRow("yes ends it") << int(Interaction::Yes) << false << true;
        QTest::newRow("during an update download") << 0 << true << true;
    }
    void exitQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, updating);
        TestFolder folder;
        writeAll(folder.filePath(QStringLiteral("ZOL.INI")),
                 "[ENTE]\nBELFIORE=H501\n[ESEG]\nPRIMAESECUZIONE=0\nPROVAUPDATE=" +
                     QByteArray::number(dayNumber(kToday)) + "\n");
        ScriptedInteraction user;
        Startup s(options(folder));
        QVERIFY(startAndShow(s));
        if (answer)
            user.answer(answer);
        // Set only around the close, so startAndShow and later tests run with it false.
        updateStarted = updating;
        s.mainWindow().close(); // the window's close box
        updateStarted = false;
        // The window is hidden only when the answer is Yes or an update download is under way.
        QTEST(!s.mainWindow().isVisible(), "closed");
        if (answer) {
            QCOMPARE(user.messages.size(), 1);
            const ScriptedInteraction::Message& m = user.messages.first();
            QCOMPARE(m.title, QStringLiteral("Fine programma"));
            QCOMPARE(m.text, QStringLiteral("Si vuole terminare il programma ?"));
            QCOMPARE(m.icon, Interaction::Icon::Information);
            // Yes and No are offered, with No as the default button.
            QCOMPARE(m.buttons, int(Interaction::Yes | Interaction::No));
            QCOMPARE(m.defaultButton, int(Interaction::No));
        } else {
            QCOMPARE(user.messages.size(), 0);
        }
    }

    // A settings file that cannot be written at the end is reported, with a retry.
    void settingsNotWritten()
    {
        TestFolder folder;
        const QString ini = folder.filePath(QStringLiteral("ZOL.INI"));
        writeAll(ini, "[ENTE]\nBELFIORE=H501\n[ESEG]\nPRIMAESECUZIONE=0\nPROVAUPDATE=" +
                          QByteArray::number(dayNumber(kToday)) + "\n");
        ScriptedInteraction user;
        Startup s(options(folder));
        QVERIFY(startAndShow(s));
        // The file's place is taken by a folder: it cannot be replaced.
        QVERIFY(QFile::remove(ini));
        QVERIFY(QDir().mkpath(ini + QStringLiteral("/x")));
        // Two answers for two failures: Retry repeats the write, which fails again, and Cancel
        // then ends the attempts. That is why two messages are expected.
        user.answer(Interaction::Retry);
        user.answer(Interaction::Cancel);
        s.finish();
        QCOMPARE(user.messages.size(), 2);
        // Only the start is compared because the rest is the system's error text; QVERIFY2 prints
        // the whole text on failure.
        QVERIFY2(user.texts().first().startsWith(
                     QStringLiteral("Impossibile salvare le impostazioni dell'Ente nel file %1: ")
                         .arg(QDir::toNativeSeparators(ini))),
                 qPrintable(user.texts().first()));
        QCOMPARE(user.messages.first().buttons, int(Interaction::Retry | Interaction::Cancel));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
