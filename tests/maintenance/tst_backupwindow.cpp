// The window "Utilità" as the user drives it: the proposed backup name, the messages of the
// backup in their order, the log and the bar, the restore with its question, and a real archive
// saved and restored into a fresh program folder with every table byte for byte.

#include "SampleArchive.h"
#include "ZipFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Tdm.h"
#include "maintenance/ArchiveBackup.h"
#include "maintenance/forms/TdlgBckRstBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;
using Icon = zol::Interaction::Icon;

namespace {

// A fixed day makes the proposed backup names predictable, with the day written as six digits in
// the name.
const QDate kToday(2024, 2, 1);

// A copy of one message shown through ScriptedInteraction, kept so that it can be compared field
// by field.
struct Shown
{
    QString title;
    QString text;
    Icon icon;
    int buttons;
    int defaultButton;
};

// A dialog as the main window opens it, on a program folder.
struct Box
{
    TdlgBckRstBox dlg;
    // The extension is "ZIP" for backup and "zip" for restore, matching the names the tests
    // expect. The empty floppy leaves the disk box disabled, and the target is the Salvataggi
    // folder under the program folder.
    explicit Box(const TestFolder& folder, int mode)
    {
        dlg.mode = mode;
        dlg.namePrefix = QStringLiteral("ZOL");
        dlg.extension = mode == TdlgBckRstBox::Backup ? QStringLiteral("ZIP") : QStringLiteral("zip");
        dlg.targetFolder = folder.path() + QStringLiteral("Salvataggi/");
        dlg.dataFolder = folder.dataPath();
        dlg.floppy.clear();
        dlg.today = [] { return kToday; };
        dlg.show();
        // Focus and visibility checks need a real window, but a failure here only warns.
        if (!QTest::qWaitForWindowExposed(&dlg))
            qWarning("dialog not exposed");
    }
    template <class T> T* find(const char* name) { return dlg.findChild<T*>(QLatin1String(name)); }
    QLineEdit* toFile() { return find<QLineEdit>("txtToFile"); }
    QLineEdit* fromFile() { return find<QLineEdit>("txtFromFile"); }
    // An empty memo gives an empty list, because splitting an empty string would give one empty
    // line.
    QStringList log(const char* memo)
    {
        const QString text = find<QPlainTextEdit>(memo)->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
};

// Only the fields the tests compare are copied.
QList<Shown> shown(const ScriptedInteraction& user)
{
    QList<Shown> out;
    for (const auto& m : user.messages)
        out.append({m.title, m.text, m.icon, m.buttons, m.defaultButton});
    return out;
}

} // namespace

class TestBackupWindow : public QObject
{
    Q_OBJECT

private slots:
    void proposedName_data()
    {
        QTest::addColumn<QString>("floppy");
        QTest::addColumn<bool>("onFloppy");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("expected"); // %1: the backups folder
        // "%1" stands for the backups folder, as given by TestFolder, with its trailing slash.
        QTest::newRow("with the date") << QString() << false << true << "%1ZOL_010224.ZIP";
        QTest::newRow("without the date") << QString() << false << false << "%1ZOL.ZIP";
        QTest::newRow("on the floppy") << QStringLiteral("A:\\") << true << true << "A:\\ZOL_010224.ZIP";
        QTest::newRow("on the floppy without the date") << QStringLiteral("A:\\") << true << false << "A:\\ZOL.ZIP";
        // The disk box is checked once and then unchecked, and the name must return to the backups
        // folder.
        QTest::newRow("floppy box set back") << QStringLiteral("A:\\") << false << false << "%1ZOL.ZIP";
    }
    void proposedName()
    {
        QFETCH(QString, floppy);
        QFETCH(bool, onFloppy);
        QFETCH(bool, withDate);
        QFETCH(QString, expected);
        TestFolder folder;
        ScriptedInteraction user;
        TdlgBckRstBox dlg;
        dlg.mode = TdlgBckRstBox::Backup;
        dlg.namePrefix = QStringLiteral("ZOL");
        dlg.extension = QStringLiteral("ZIP");
        dlg.targetFolder = folder.path() + QStringLiteral("Salvataggi/");
        dlg.floppy = floppy;
        dlg.today = [] { return kToday; };
        dlg.show();
        auto* date = dlg.findChild<QCheckBox*>(QStringLiteral("ceIncludiData"));
        auto* disk = dlg.findChild<QCheckBox*>(QStringLiteral("ceFloppy"));
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("txtToFile"));
        QVERIFY(date->isChecked());
        QVERIFY(!disk->isChecked());
        QCOMPARE(name->text(), folder.path() + QStringLiteral("Salvataggi/ZOL_010224.ZIP"));
        // With a drive present the disk box is checked once first, so rows that end off the floppy
        // also test unchecking it.
        if (!floppy.isEmpty()) {
            QVERIFY(disk->isEnabled());
            disk->click();
        }
        if (date->isChecked() != withDate)
            date->click();
        if (disk->isChecked() != onFloppy)
            disk->click();
        // replace() changes expected in place, turning "%1" into the backups folder before
        // comparing.
        QCOMPARE(name->text(), expected.replace(QLatin1String("%1"), folder.path() + QStringLiteral("Salvataggi/")));
        // Shown again, the page starts over.
        dlg.hide();
        dlg.show();
        QVERIFY(date->isChecked());
        QVERIFY(!disk->isChecked());
        QCOMPARE(name->text(), folder.path() + QStringLiteral("Salvataggi/ZOL_010224.ZIP"));
    }

    void noFloppyDriveDisablesTheBox()
    {
        TestFolder folder;
        Box box(folder, TdlgBckRstBox::Backup);
        auto* disk = box.find<QCheckBox>("ceFloppy");
        QVERIFY(!disk->isEnabled());
        // With no drive the box stays disabled and its tooltip says why.
        QCOMPARE(disk->toolTip(), QStringLiteral("Questo computer non ha un'unità floppy (A:)."));
        // Backup mode must open on the backup page, with the progress bar hidden until work
        // starts.
        QVERIFY(box.find<QStackedWidget>("PageControl1")->currentWidget() == box.find<QWidget>("tsBackup"));
        QVERIFY(!box.find<QProgressBar>("pbBck")->isVisible());
        QCOMPARE(box.dlg.windowTitle(), QStringLiteral("Utilità"));
    }

    void backupMessages_data()
    {
        // A name without '/' is used exactly as typed, not joined to the program folder.
        QTest::addColumn<QString>("name");        // relative to the program folder; %1: the backups folder
        QTest::addColumn<QByteArray>("existing"); // a file already there under the name
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("expected"); // title|text|icon|buttons|default, %1: the full name, %2: its folder
        QTest::addColumn<bool>("written");

        // The numbers after the text are the int values of the icon, the button set and the
        // default button, compared as text.
        const QString invalid =
            QStringLiteral("Errore|Attenzione la directory di destinazione non non è valida.|3|1|1");
        const QString create = QStringLiteral("Attenzione|Attenzione la directory %2 non esiste. Creare la "
                                              "directory?|2|12|4");
        const QString overwrite = QStringLiteral("Attenzione|Attenzione il file %1 già esiste. Sovrascrivere il "
                                                 "file?|2|12|8");
        const QString done = QStringLiteral("Salvataggio Archivio|Salvataggio archivio eseguito con successo.\n"
                                            "Totale files archiviati: 10\n\nArchivio di salvataggio scaricato in:\n"
                                            "%1|1|1|1");
        const QList<int> yes{Interaction::Yes}, no{Interaction::No};
        // A name made only of spaces must be refused as an invalid destination.
        QTest::newRow("blank name") << "   " << QByteArray() << QList<int>{} << QStringList{invalid} << false;
        QTest::newRow("a name without a folder")
            << "ZOL.ZIP" << QByteArray() << QList<int>{} << QStringList{invalid} << false;
        QTest::newRow("a folder, not a file")
            << "Salvataggi/" << QByteArray() << QList<int>{} << QStringList{invalid} << false;
        // "%3" is the data folder; writing the backup among the tables must be refused.
        QTest::newRow("among the tables")
            << "dati/DENUNCE.DAT" << QByteArray() << QList<int>{}
            << QStringList{"Errore|Il salvataggio non può essere scritto nella cartella dei dati %3: scegliere "
                           "un'altra cartella.|3|1|1"}
            << false;
        // The answer Yes creates the missing folder, and the backup then completes.
        QTest::newRow("missing folder, created")
            << "Altrove/ZOL.ZIP" << QByteArray() << yes << QStringList{create, done} << true;
        QTest::newRow("missing folder, not created")
            << "Altrove/ZOL.ZIP" << QByteArray() << no << QStringList{create} << false;
        // Yes is answered, but the folder two levels down is not there afterwards; the error
        // follows and nothing is written.
        QTest::newRow("two levels missing")
            << "Altrove/Ancora/ZOL.ZIP" << QByteArray() << yes
            << QStringList{create, QStringLiteral("Errore|Errore durante la creazione della directory %2|3|1|1")}
            << false;
        // No to the overwrite question must leave yesterday's file untouched.
        QTest::newRow("existing file kept")
            << "Salvataggi/ZOL.ZIP" << QByteArray("il salvataggio di ieri") << no << QStringList{overwrite} << false;
        QTest::newRow("existing file replaced") << "Salvataggi/ZOL.ZIP" << QByteArray("il salvataggio di ieri") << yes
                                                << QStringList{overwrite, done} << true;
    }
    void backupMessages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, expected);
        QFETCH(bool, written);
        TestFolder folder;
        // Salvataggi exists beforehand, so only names under Altrove lead to the create question.
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("Salvataggi")));
        const QString full = name.contains(QLatin1Char('/')) ? folder.path() + name : name;
        if (!existing.isEmpty())
            QVERIFY(ziptest::writeFile(full, existing));
        // The folder is captured before the backup so that a refused backup can be shown to have
        // changed nothing.
        const auto before = ziptest::snapshot(folder.path());

        ScriptedInteraction user;
        // Answers are queued in order, one for each question the dialog is expected to ask.
        for (int a : answers)
            user.answer(a);
        Box box(folder, TdlgBckRstBox::Backup);
        box.toFile()->setText(full);
        box.click("bsalva");

        QStringList seen;
        // Title and text are substituted in one arg() call, so a '%' inside the message text
        // cannot be taken for a placeholder.
        for (const Shown& s : shown(user))
            seen << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(s.title, s.text)
                        .arg(int(s.icon))
                        .arg(s.buttons)
                        .arg(s.defaultButton);
        // The folder ends with '/' to match how the messages write it in "%2".
        const QString dir = QFileInfo(full).absolutePath() + QLatin1Char('/');
        for (QString& e : expected)
            e = e.replace(QLatin1String("%1"), full)
                    .replace(QLatin1String("%2"), dir)
                    .replace(QLatin1String("%3"), folder.dataPath());
        QCOMPARE(seen, expected);
        // Every queued answer must be used, so no question the row expected was skipped.
        QCOMPARE(user.pendingAnswers(), 0);
        // A depth of 0 means every busy state that was started was also ended, including on the
        // failure paths.
        QCOMPARE(user.busyDepth(), 0);
        QVERIFY(box.find<QWidget>("tsBackup")->isEnabled());
        QVERIFY(!box.find<QProgressBar>("pbBck")->isVisible());
        QCOMPARE(box.dlg.succeeded(), written);
        if (written) {
            QVERIFY(ziptest::readFile(full).startsWith("PK\x03\x04"));
            // The backup folder must hold only the archive, with no temporary files left beside
            // it.
            QCOMPARE(QDir(QFileInfo(full).absolutePath()).entryList(QDir::Files), QStringList{"ZOL.ZIP"});
        } else {
            QVERIFY(ziptest::snapshot(folder.path()) == before);
            // The folder must still exist unless it was one under Altrove that the dialog was not
            // allowed to create, or could not create.
            QCOMPARE(QFileInfo::exists(QFileInfo(full).absolutePath()),
                     !existing.isEmpty() || !name.contains(QLatin1String("Altrove")));
        }
    }

    void backupLogAndProgress()
    {
        TestFolder folder;
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("Salvataggi")));
        ScriptedInteraction user;
        Box box(folder, TdlgBckRstBox::Backup);
        QList<int> values;
        QList<bool> visible;
        auto* bar = box.find<QProgressBar>("pbBck");
        // Each change of the bar records its value and whether the bar was visible at that moment.
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
            values << v;
            visible << bar->isVisible();
        });
        const QString name = box.toFile()->text();
        box.click("bsalva");
        QStringList expected;
        // The ten tables are expected in the log in this order, followed by the destination and
        // the success line.
        for (const char* t : {"DENUNCE", "RICHIESTE", "RICHIEDENTI", "IMPRESE", "PROFESSIONISTI", "BENEFICIARI",
                              "CATASTO", "MDPROF", "MDIMPR", "COMUNI"})
            expected << QStringLiteral("Inserimento file...%1.DAT").arg(QLatin1String(t));
        expected << QStringLiteral("Archivio di salvataggio salvato in:") << name
                 << QStringLiteral("Salvataggio terminato con successo.");
        QCOMPARE(box.log("meEsitoBck"), expected);
        // The bar moves while the work runs, on to 100, and is set back afterwards.
        QVERIFY(values.size() > 5);
        QVERIFY(values.contains(100));
        // At least one value between 10 and 90 shows that the bar moved during the work and did
        // not jump straight to the end.
        QVERIFY(std::any_of(values.cbegin(), values.cend(), [](int v) { return v > 10 && v < 90; }));
        const int full = int(values.indexOf(100));
        // Values up to the first 100 must never go down.
        QVERIFY(std::is_sorted(values.cbegin(), values.cbegin() + full + 1));
        QVERIFY(visible.at(full));
        QVERIFY(!bar->isVisible());
        QCOMPARE(user.messages.size(), 1);
        // The second line of the single closing message carries the table count.
        QCOMPARE(user.messages.first().text.section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("Totale files archiviati: 10"));
    }

    void browse()
    {
        TestFolder folder;
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("Salvataggi")));
        ScriptedInteraction user;
        {
            Box box(folder, TdlgBckRstBox::Backup);
            const QString proposed = box.toFile()->text();
            // An empty file answer stands for a cancelled dialog.
            user.answerFile(QString()); // cancelled: the name stays
            box.click("bSfoglia");
            QCOMPARE(box.toFile()->text(), proposed);
            user.answerFile(QStringLiteral("/media/chiavetta/copia.ZIP"));
            box.click("bSfoglia");
            QCOMPARE(box.toFile()->text(), QStringLiteral("/media/chiavetta/copia.ZIP"));
        }
        {
            Box box(folder, TdlgBckRstBox::Restore);
            user.answerFile(folder.path() + QStringLiteral("Salvataggi/ZOL_010224.ZIP"));
            box.click("bSfoglia2");
            QCOMPARE(box.fromFile()->text(), folder.path() + QStringLiteral("Salvataggi/ZOL_010224.ZIP"));
        }
        // With Salvataggi gone, the restore browser must start in the program folder instead, as
        // the last expected question shows.
        QDir(folder.path() + QStringLiteral("Salvataggi")).removeRecursively();
        {
            Box box(folder, TdlgBckRstBox::Restore);
            user.answerFile(QString());
            box.click("bSfoglia2");
        }
        const QString saves = folder.path() + QStringLiteral("Salvataggi");
        // Each entry reads title, start path and filter. The second backup browse also starts from
        // the proposed name, because the cancel left it unchanged.
        QCOMPARE(user.fileQuestions,
                 (QStringList{"Salvataggio dei dati|" + saves + "/ZOL_010224.ZIP|Backup files (*.ZIP *.zip)",
                              "Salvataggio dei dati|" + saves + "/ZOL_010224.ZIP|Backup files (*.ZIP *.zip)",
                              "Apri archivio di ripristino|" + saves + "|Backup files (*.ZIP *.zip)",
                              "Apri archivio di ripristino|" + folder.path() + "|Backup files (*.ZIP *.zip)"}));
    }

    void restoreQuestionAndMissingFile()
    {
        TestFolder folder;
        const auto before = ziptest::snapshot(folder.path());
        ScriptedInteraction user;
        Box box(folder, TdlgBckRstBox::Restore);
        QVERIFY(box.find<QStackedWidget>("PageControl1")->currentWidget() == box.find<QWidget>("tsRestore"));
        QVERIFY(box.fromFile()->text().isEmpty());
        const QString missing = folder.path() + QStringLiteral("Salvataggi/NESSUNO.ZIP");
        box.fromFile()->setText(missing);
        // No to the first question stops the restore. Yes to the second leads to the missing-file
        // error, making three messages in all.
        user.answer(Interaction::No);
        box.click("bRipristina");
        user.answer(Interaction::Yes);
        box.click("bRipristina");
        const QList<Shown> s = shown(user);
        QCOMPARE(s.size(), 3);
        const QString question = QStringLiteral("Attenzione tutti i dati dell'archivio\n"
                                                "corrente saranno sostituiti con i dati di backup.\n"
                                                "Continuare con l'operazione di ripristino?");
        for (int i : {0, 1}) {
            QCOMPARE(s.at(i).title, QStringLiteral("Ripristino archivio di Backup"));
            QCOMPARE(s.at(i).text, question);
            QCOMPARE(s.at(i).icon, Icon::Warning);
            QCOMPARE(s.at(i).buttons, Interaction::Yes | Interaction::No);
            QCOMPARE(s.at(i).defaultButton, int(Interaction::No));
        }
        QCOMPARE(s.at(2).title, QStringLiteral("Attenzione"));
        QCOMPARE(s.at(2).text, QStringLiteral("Attenzione il file %1 non esiste.").arg(missing));
        QCOMPARE(s.at(2).icon, Icon::Error);
        // Neither path writes to the restore log or touches the folder.
        QVERIFY(box.log("meEsitoRst").isEmpty());
        QVERIFY(ziptest::snapshot(folder.path()) == before);
        QVERIFY(box.find<QWidget>("tsRestore")->isEnabled());
        QCOMPARE(user.busyDepth(), 0);
    }

    // An office's archive saved through the window and restored through it into a new program
    // folder: every table comes back byte for byte.
    void savedArchiveRestoresByteForByte()
    {
        TestFolder office;
        {
            ScriptedInteraction user;
            Tdm dm(office.path());
            dm.DataModuleCreate();
            QString error;
            QVERIFY2(test::fillSampleArchive(dm, &error), qPrintable(error));
            dm.CloseTables();
            dm.closeConnection();
        }
        QVERIFY(QDir().mkpath(office.path() + QStringLiteral("Salvataggi")));
        QString zip;
        {
            ScriptedInteraction user;
            Box box(office, TdlgBckRstBox::Backup);
            zip = box.toFile()->text();
            box.click("bsalva");
            // The archive name is kept from the proposed name so that it can be restored into the
            // fresh folder.
            QVERIFY(box.dlg.succeeded());
        }
        // Restoring into an empty program folder shows that the archive alone recreates every
        // table.
        TestFolder fresh;
        ScriptedInteraction user;
        Box box(fresh, TdlgBckRstBox::Restore);
        QList<int> values;
        connect(box.find<QProgressBar>("pbrst"), &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        box.fromFile()->setText(zip);
        user.answer(Interaction::Yes);
        box.click("bRipristina");
        QVERIFY(box.dlg.succeeded());
        QCOMPARE(user.messages.last().title, QStringLiteral("Ripristino Archivio"));
        QCOMPARE(user.messages.last().text,
                 QStringLiteral("Riristino archivio eseguito con successo.\nTotale files ripristinati: 10"));
        const QStringList log = box.log("meEsitoRst");
        // Only the last two of the twelve lines are checked word for word.
        QCOMPARE(log.size(), 12);
        QCOMPARE(log.mid(10), (QStringList{"Archivio ripristinato :" + zip, "Ripristino avvenuto con successo."}));
        QVERIFY(values.contains(100));
        QVERIFY(!box.find<QProgressBar>("pbrst")->isVisible());
        // Every table file of the office is compared with its restored copy of the same name.
        for (const QString& f : archiveTableFiles(office.dataPath())) {
            const QString n = QFileInfo(f).fileName();
            QVERIFY2(ziptest::readFile(fresh.dataPath() + n) == ziptest::readFile(f), qPrintable(n));
        }
    }

    // Keyboard: Tab goes round the controls of the page shown, in their order.
    void tabOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("order");
        // The last name repeats the first, so Tab must wrap around within the page.
        QTest::newRow("backup") << int(TdlgBckRstBox::Backup)
                                << QStringList{"txtToFile", "bSfoglia", "ceIncludiData", "meEsitoBck",
                                               "bsalva",    "bChiudi",  "txtToFile"};
        QTest::newRow("restore") << int(TdlgBckRstBox::Restore)
                                 << QStringList{"txtFromFile", "bSfoglia2", "meEsitoRst",
                                                "bRipristina", "bChiudi",   "txtFromFile"};
    }
    void tabOrder()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, order);
        TestFolder folder;
        ScriptedInteraction user;
        Box box(folder, mode);
        // Focus starts where showing the dialog put it, before any Tab.
        QStringList seen{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    // Every field has its label as buddy, Enter in the name presses the page's button.
    void keyboard()
    {
        TestFolder folder;
        ScriptedInteraction user;
        Box box(folder, TdlgBckRstBox::Backup);
        for (QLabel* l : box.dlg.findChildren<QLabel*>())
            if (auto* edit = qobject_cast<QLineEdit*>(l->buddy()))
                QCOMPARE(edit->accessibleName() + QLatin1Char(':'), QString(l->text()).remove(QLatin1Char('&')));
        QVERIFY(box.find<QPushButton>("bsalva")->isDefault());
        QVERIFY(box.toFile()->hasFocus());
        box.toFile()->setText(QStringLiteral("   "));
        // Enter in the name field presses the default button, and the blank name must give the
        // invalid-destination message.
        QTest::keyClick(box.toFile(), Qt::Key_Return);
        QCOMPARE(user.texts(),
                 QStringList{QStringLiteral("Attenzione la directory di destinazione non non è valida.")});
    }
};

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
