// "Riparazione tabelle ...": the two lists and their four move buttons, and the repair of the
// chosen tables one after the other, a damaged one rebuilt and a locked one reported without
// stopping the others; zolctl repair with the same repair.

#include "ZipFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "maintenance/forms/TdlgRepairBox.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// Page size used by the offset arithmetic in damageIndexPage. The offsets only hit page starts if
// the file was written with this page size.
constexpr int kPageSize = 4096;

// Inserts n rows inside one BEGIN/COMMIT, so thousands of inserts cost a single commit. Row i gets
// FOGLIO i % 99999 and PARTICELLA i * 7 % 99999, so row 3000 gets "3000" and "21000".
void fillCatasto(const QString& dataPath, int n)
{
    Connection c;
    QVERIFY(c.open(dataPath + QStringLiteral("CATASTO.DAT")));
    QVERIFY(c.exec(QStringLiteral("BEGIN")));
    for (int i = 1; i <= n; ++i)
        QVERIFY(c.exec(QStringLiteral("INSERT INTO CATASTO (ID_RICHIESTA, TIPO_UNITA, FOGLIO, PARTICELLA) "
                                      "VALUES (?, 'F', ?, ?)"),
                       QVariantList{i, QString::number(i % 99999), QString::number(i * 7 % 99999)}));
    QVERIFY(c.exec(QStringLiteral("COMMIT")));
}

// Overwrites the start of an index leaf page in the middle of the file: rows stay readable,
// the file is damaged.
void damageIndexPage(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray all = f.readAll();
    QList<int> pages;
    // Page p begins at (p - 1) * kPageSize, so page 3 begins at byte 8192. Page 1 is skipped
    // because the file header fills its start, and the bound keeps only whole pages. A first byte
    // of 0x0A marks a leaf index page in the SQLite file format.
    for (int p = 2; p * kPageSize <= all.size(); ++p)
        if (all.at((p - 1) * kPageSize) == 0x0A)
            pages << p;
    // More than two such pages are needed so the middle one lies away from both ends. With pages
    // {5, 9, 12, 20}, index 4 / 2 = 2 picks page 12, which starts at 11 * 4096 = 45056.
    QVERIFY(pages.size() > 2);
    f.seek(qint64(pages.at(pages.size() / 2) - 1) * kPageSize);
    f.write(QByteArray(64, '\xA5'));
}

// Texts in list order, the form the expected rows are compared against.
QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Only the selected items, still in list order.
QStringList selected(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            out << list->item(i)->text();
    return out;
}

// Shows a repair dialog over the given data folder. load() runs before show(), so the lists are
// filled when the window appears.
struct Repair
{
    TdlgRepairBox dlg;
    explicit Repair(Tdm& dm, const QString& dataPath) : dlg(dm)
    {
        dlg.load(dataPath);
        dlg.show();
        // Waiting for exposure lets later mouse clicks reach the widgets. A window that never
        // shows only logs a warning, and the test goes on.
        if (!QTest::qWaitForWindowExposed(&dlg))
            qWarning("dialog not exposed");
    }
    QListWidget* src() { return dlg.findChild<QListWidget*>(QStringLiteral("SrcList")); }
    QListWidget* dst() { return dlg.findChild<QListWidget*>(QStringLiteral("DstList")); }
    QPushButton* button(const QString& name) { return dlg.findChild<QPushButton*>(name); }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void choose(const QString& table)
    {
        // The name must match exactly one entry. The selection is cleared first so IncludeBtn
        // moves this table alone. Tables chosen one after another therefore reach DstList in that
        // order.
        const QList<QListWidgetItem*> found = src()->findItems(table, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        src()->clearSelection();
        found.first()->setSelected(true);
        click(QStringLiteral("IncludeBtn"));
    }
    QStringList log()
    {
        const QString t = dlg.findChild<QPlainTextEdit*>(QStringLiteral("Logs"))->toPlainText();
        // An empty log gives an empty list rather than one empty line, so a silent repair compares
        // as empty.
        return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    }
};

} // namespace

class TestRepairBox : public QObject
{
    Q_OBJECT

private:
    // Holds the small and empty data folders for the whole test case; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_dir;

    // A data folder with a few table files: one in a sub-folder, one in a hidden folder (not
    // offered), a lower-case extension, and files that are not tables.
    QString smallFolder()
    {
        // The trailing slash lets file names be appended directly. load() offers A.DAT, B.dat,
        // C.DAT and vecchio/D.DAT from here, and leaves out the hidden folder, the .danneggiata
        // copy and the text file. Each data row calls this again and rewrites the same files.
        const QString data = m_dir.filePath(QStringLiteral("small/dati/"));
        QDir().mkpath(data + QStringLiteral("vecchio"));
        QDir().mkpath(data + QStringLiteral(".nascosta"));
        for (const char* f :
             {"A.DAT", "B.dat", "C.DAT", "vecchio/D.DAT", ".nascosta/E.DAT", "A.DAT.danneggiata", "note.txt"})
            ziptest::writeFile(data + QLatin1String(f), "x");
        return data;
    }

private slots:
    // Each row is a script of steps. "src:" or "dst:" followed by comma-separated indexes selects
    // those rows of a list; "inc", "incAll", "exc" and "exAll" press a button. The row then gives
    // both lists, the enabled state of five buttons as a 1/0 string, the focused list (empty to
    // skip) and the selection left in SrcList.
    void moves_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("src");
        QTest::addColumn<QStringList>("dst");
        QTest::addColumn<QString>("enabled"); // Include, IncAll, Exclude, ExAll, Repair as 1/0
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("selectedInSrc");
        const QStringList all{"A.DAT", "B.dat", "C.DAT", "vecchio/D.DAT"};

        QTest::newRow("at the start") << QStringList{} << all << QStringList{} << "11000"
                                      << "" << QStringList{};
        // B.dat, at index 1, moves over. C.DAT takes its place and becomes selected, and SrcList
        // keeps the focus.
        QTest::newRow("one table") << QStringList{"src:1", "inc"} << QStringList{"A.DAT", "C.DAT", "vecchio/D.DAT"}
                                   << QStringList{"B.dat"} << "11111"
                                   << "SrcList" << QStringList{"C.DAT"};
        // Selecting A.DAT and C.DAT together puts C.DAT first in DstList, and B.dat ends up
        // selected.
        QTest::newRow("two tables arrive last first")
            << QStringList{"src:0,2", "inc"} << QStringList{"B.dat", "vecchio/D.DAT"} << QStringList{"C.DAT", "A.DAT"}
            << "11111"
            << "SrcList" << QStringList{"B.dat"};
        QTest::newRow("the last table: the new last is selected")
            << QStringList{"src:3", "inc"} << QStringList{"A.DAT", "B.dat", "C.DAT"} << QStringList{"vecchio/D.DAT"}
            << "11111"
            << "SrcList" << QStringList{"C.DAT"};
        // With no selection, the first press selects A.DAT without moving anything.
        QTest::newRow("nothing selected: the first is, the button is enabled")
            << QStringList{"inc"} << all << QStringList{} << "11001"
            << "SrcList" << QStringList{"A.DAT"};
        QTest::newRow("all tables") << QStringList{"incAll"} << QStringList{} << all << "00111"
                                    << "SrcList" << QStringList{};
        // B.dat goes back alone; the others keep their order in DstList, and DstList has the
        // focus.
        QTest::newRow("one back, in its place") << QStringList{"incAll", "dst:1", "exc"} << QStringList{"B.dat"}
                                                << QStringList{"A.DAT", "C.DAT", "vecchio/D.DAT"} << "11111"
                                                << "DstList" << QStringList{};
        QTest::newRow("the only one back disables the repair")
            << QStringList{"src:2", "inc", "dst:0", "exc"} << all << QStringList{} << "11000"
            << "DstList" << QStringList{};
        // Two tables are moved one by one, then ExAllBtn returns both, and SrcList is as it was at
        // the start.
        QTest::newRow("all back disables the repair")
            << QStringList{"src:0", "inc", "src:1", "inc", "exAll"} << all << QStringList{} << "11000"
            << "DstList" << QStringList{};
    }
    void moves()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, src);
        QFETCH(QStringList, dst);
        QFETCH(QString, enabled);
        QFETCH(QString, focus);
        QFETCH(QStringList, selectedInSrc);
        const QString data = smallFolder();
        TestFolder folder;
        Tdm dm(folder.path());
        ScriptedInteraction user;
        Repair box(dm, data);
        // A selection step replaces any current selection in that list. A button step first
        // requires the button to be enabled, so a script that presses a disabled button fails the
        // row.
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1String("src:")) || step.startsWith(QLatin1String("dst:"))) {
                QListWidget* list = step.startsWith(QLatin1String("src:")) ? box.src() : box.dst();
                list->clearSelection();
                for (const QString& i : step.mid(4).split(QLatin1Char(',')))
                    list->item(i.toInt())->setSelected(true);
            } else {
                const QString name = step == QLatin1String("inc")      ? QStringLiteral("IncludeBtn")
                                     : step == QLatin1String("incAll") ? QStringLiteral("IncAllBtn")
                                     : step == QLatin1String("exc")    ? QStringLiteral("ExcludeBtn")
                                                                       : QStringLiteral("ExAllBtn");
                QVERIFY2(box.button(name)->isEnabled(), qPrintable(name));
                box.click(name);
            }
        }
        QCOMPARE(items(box.src()), src);
        QCOMPARE(items(box.dst()), dst);
        QString now;
        // Builds the string in column order. "11001" means Include and IncAll enabled, Exclude and
        // ExAll disabled, and Repair enabled.
        for (const char* b : {"IncludeBtn", "IncAllBtn", "ExcludeBtn", "ExAllBtn", "btnRepair"})
            now += box.button(QLatin1String(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(now, enabled);
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(selected(box.src()), selectedInSrc);
    }

    void hintsAndNames()
    {
        TestFolder folder;
        Tdm dm(folder.path());
        Repair box(dm, folder.dataPath());
        QCOMPARE(box.dlg.windowTitle(), QStringLiteral("Riparazione tabelle ..."));
        QCOMPARE(box.button(QStringLiteral("IncludeBtn"))->toolTip(),
                 QStringLiteral("Invia la Tabella selezionata nella Lista\ndelle tabelle da RIPARARE"));
        QCOMPARE(box.button(QStringLiteral("IncAllBtn"))->toolTip(),
                 QStringLiteral("Invia tutte le Tabelle disponibile\nnella lista delle Tabelle da riparare"));
        QCOMPARE(box.button(QStringLiteral("ExcludeBtn"))->toolTip(),
                 QStringLiteral("Rimuove la Tabella selezionata dalla\nLista delle Tabelle da RIPARARE."));
        QCOMPARE(box.button(QStringLiteral("ExAllBtn"))->toolTip(),
                 QStringLiteral("Svuota la Lista delle Tabelle da riparare"));
        // The data folder of a fresh TestFolder offers ten tables, with BENEFICIARI.DAT first.
        QCOMPARE(box.src()->count(), 10);
        QCOMPARE(box.src()->item(0)->text(), QStringLiteral("BENEFICIARI.DAT"));
        // A label's text carries '&' before its mnemonic letter. Its buddy's accessible name must
        // be the same text without it, so "&Tabelle" pairs with "Tabelle".
        for (QLabel* l : box.dlg.findChildren<QLabel*>())
            if (l->buddy())
                QCOMPARE(l->buddy()->accessibleName(), QString(l->text()).remove(QLatin1Char('&')));
        // A button with no text, such as one showing only an icon, must at least have an
        // accessible name.
        for (QPushButton* b : box.dlg.findChildren<QPushButton*>())
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
    }

    void emptyFolderOffersNothing()
    {
        const QString data = m_dir.filePath(QStringLiteral("vuota/dati/"));
        QVERIFY(QDir().mkpath(data));
        TestFolder folder;
        Tdm dm(folder.path());
        ScriptedInteraction user;
        Repair box(dm, data);
        QCOMPARE(box.src()->count(), 0);
        for (const char* b : {"IncludeBtn", "IncAllBtn", "ExcludeBtn", "ExAllBtn", "btnRepair"})
            QVERIFY2(!box.button(QLatin1String(b))->isEnabled(), b);
        // Called directly because a disabled button ignores clicks. With nothing chosen, the
        // repair must log nothing and ask nothing.
        box.dlg.btnRepairClick();
        QVERIFY(box.log().isEmpty());
        QVERIFY(user.messages.isEmpty());
    }

    // RICHIESTE is held by another program; CATASTO is damaged. The first is reported, the
    // second still rebuilt, and the gauge moves while it is.
    void damagedRepairedAfterALockedOne()
    {
        TestFolder folder;
        // 3000 rows make CATASTO large enough for damageIndexPage to find more than two leaf index
        // pages.
        fillCatasto(folder.dataPath(), 3000);
        const QString catasto = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        damageIndexPage(catasto);
        Connection other;
        QVERIFY(other.open(folder.dataPath() + QStringLiteral("RICHIESTE.DAT")));
        // The exclusive transaction on a second connection keeps RICHIESTE.DAT locked for the
        // whole repair; the ROLLBACK at the end releases it.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        ScriptedInteraction user;
        Tdm dm(folder.path()); // the archive is closed while the dialog is open
        Repair box(dm, folder.dataPath());
        // Chosen in this order, so the locked table is tried first and its failure must not stop
        // CATASTO.
        box.choose(QStringLiteral("RICHIESTE.DAT"));
        box.choose(QStringLiteral("CATASTO.DAT"));
        QCOMPARE(items(box.dst()), (QStringList{"RICHIESTE.DAT", "CATASTO.DAT"}));
        auto* gauge = box.dlg.findChild<QProgressBar*>(QStringLiteral("ProgressGauge"));
        auto* label = box.dlg.findChild<QLabel*>(QStringLiteral("Label1"));
        QList<int> values;
        QStringList labels;
        // A value counts only while the gauge is shown. A label is added only when it differs from
        // the last one, so each caption appears once per run of updates.
        connect(gauge, &QProgressBar::valueChanged, this, [&](int v) {
            if (!gauge->isVisible())
                return;
            values << v;
            if (labels.isEmpty() || labels.last() != label->text())
                labels << label->text();
        });
        box.click(QStringLiteral("btnRepair"));

        const QStringList log = box.log();
        // Three lines: the failure, an indented line giving its cause, and the success.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(0), QStringLiteral("Tabella RICHIESTE.DAT: Errore durante la riparazione."));
        QVERIFY2(log.at(1).startsWith(QStringLiteral("    ")) && log.at(1).size() > 4, qPrintable(log.at(1)));
        QCOMPARE(log.at(2), QStringLiteral("Tabella CATASTO.DAT: Riparata."));
        // Reaching 100 and passing a value strictly between 0 and 100 shows the gauge moved during
        // the rebuild rather than jumping at the end.
        QVERIFY(values.contains(100));
        QVERIFY2(std::any_of(values.cbegin(), values.cend(), [](int v) { return v > 0 && v < 100; }),
                 "the gauge stood still");
        QVERIFY(labels.contains(QStringLiteral(" Riparazione Tabella CATASTO.DAT...")));
        QVERIFY(!gauge->isVisible());
        // Even though one table failed, the busy state is left balanced and the button is enabled
        // again.
        QCOMPARE(user.busyDepth(), 0);
        QVERIFY(box.button(QStringLiteral("btnRepair"))->isEnabled());
        // The entries stay for another try.
        QCOMPARE(box.dst()->count(), 2);

        Connection c;
        QVERIFY(c.open(catasto));
        // integrity_check answers "ok" and all 3000 rows are back, so the rebuild kept every row.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM CATASTO")).toInt(), 3000);
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    }

    void zolctlRepair_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");
        // The table is found with or without .DAT and in any letter case. The output repeats the
        // name as given, with its row count.
        QTest::newRow("by name") << QStringList{"catasto"} << 0
                                 << QStringList{"Tabella catasto: Riparata. (3000 righe)"};
        QTest::newRow("by file name") << QStringList{"CATASTO.DAT", "DENUNCE"} << 0
                                      << QStringList{"Tabella CATASTO.DAT: Riparata. (3000 righe)",
                                                     "Tabella DENUNCE: Riparata. (0 righe)"};
        // An unknown table makes the exit code 1 but does not stop the next table.
        QTest::newRow("an unknown table, the next still repaired")
            << QStringList{"FATTURE.DAT", "CATASTO"} << 1
            << QStringList{"Tabella FATTURE.DAT: Errore durante la riparazione.",
                           "Tabella CATASTO: Riparata. (3000 righe)"};
        // A name leading out of the data folder is refused like an unknown table.
        QTest::newRow("outside the data folder")
            << QStringList{"../ZOL.INI"} << 1 << QStringList{"Tabella ../ZOL.INI: Errore durante la riparazione."};
    }
    void zolctlRepair()
    {
        QFETCH(QStringList, tables);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        TestFolder folder;
        fillCatasto(folder.dataPath(), 3000);
        damageIndexPage(folder.dataPath() + QStringLiteral("CATASTO.DAT"));
        QProcess p;
        p.start(QStringLiteral(ZOLCTL_PATH), QStringList{QStringLiteral("repair"), folder.path()} + tables);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), out);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Progress on standard error for every table repaired.
        if (out.join(QLatin1Char('|')).contains(QStringLiteral("Riparata")))
            QVERIFY2(err.contains(QStringLiteral("100%")), qPrintable(err));
        // A non-zero exit must come with the not-in-data-folder message on standard error.
        if (exitCode != 0)
            QVERIFY2(err.contains(QStringLiteral("non si trova nella cartella dei dati")), qPrintable(err));
    }

    void zolctlRepairsEveryTable()
    {
        TestFolder folder;
        QProcess p;
        // With no table names given, every table of the data folder is repaired, one output line
        // each.
        p.start(QStringLiteral(ZOLCTL_PATH), {QStringLiteral("repair"), folder.path()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 10);
        QVERIFY(lines.contains(QStringLiteral("Tabella COMUNI.DAT: Riparata. (8182 righe)")));
    }
};

QTEST_MAIN(TestRepairBox)
#include "tst_repairbox.moc"
