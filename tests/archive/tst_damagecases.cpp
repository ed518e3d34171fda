/*
 * Copies a filled fixture archive once per case, damages one table file in a chosen way, starts
 * the data module on the copy, and checks what the user is shown and which rows survive.
 * initTestCase fills the shared fixture once and records two things per table: its highest rowid
 * and the rows readable while it is intact. start_data pairs each table with a Damage and the
 * expected Outcome. start compares the rows readable right after the damage with those readable
 * after the start's repair. It then starts a second time on the same folder, to check that nothing
 * is repaired or reported again. The cases only read the fixture, each working on its own
 * temporary copy.
 */
#include "DamageKit.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/Tdm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zol;
using test::Damage;

namespace {

// What the user sees at the start with the damaged table.
enum class Outcome {
    // The three repairable outcomes grow stronger in turn: all require the rows readable after the
    // damage; AllRowids also requires the intact set of row keys, and AllRows the intact rows
    // themselves.
    Readable,    // repaired when found damaged: every row readable before is there
    AllRowids,   // repaired: and every row of the table before the damage, some bytes lost
    AllRows,     // repaired: and every row of the table before the damage, whole
    Unavailable, // cannot be opened: named once, with its reason
    Irreparable, // nothing of the table can be read: the four-line message, once
};

// Rows per table handed to fillFixture; initTestCase then demands more than 200 readable rows in
// every table of the schema.
const int kRows = 300;

// Builds the exact four-line text expected when a table cannot be read at all. The file name, for
// example IMPRESE.DAT, goes inside the quotes of the first line, and the lines are joined with
// newlines, so the comparison with ui.texts() is exact.
QString fourLines(const QString& file)
{
    return QStringLiteral("Attenzione la Tabella \"%1\" risulta danneggiata\n"
                          "in modo irreversibile oppure é in uso da un altro\n"
                          "Utente. Utilizzare il menu Utilità e la funzione\n"
                          "Riparazione archivi per ripristinarla.")
        .arg(file);
}

// Copies only the plain files of one folder into another, creating the target path first;
// subfolders are not copied. Returns false at the first copy that fails, for instance when the
// target already holds a file of that name, since QFile::copy does not overwrite.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& f : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f)))
            return false;
    return true;
}

// Fills a Damage with its kind and parameters; kinds listed in start_data without parameters get
// seed 0, one area and a length of 16.
Damage damage(Damage::Kind kind, unsigned seed = 0, int count = 1, int length = 16)
{
    Damage d;
    d.kind = kind;
    d.seed = seed;
    d.count = count;
    d.length = length;
    return d;
}

} // namespace

// Registers both types with QMetaType so that QTest columns can carry them in start_data and
// QFETCH can read them back in start.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Outcome)

// Table files damaged in the ways they are met in practice: each start ends, every row that the
// engine could read before is in the table after, no work file is left, and the program starts
// with the other tables.
class TestDamageCases : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase; each case copies its data folder and damages only the copy.
    test::TestFolder m_fixture;
    // Rows readable in each table before any damage, keyed by table name; the AllRows and
    // AllRowids checks compare against these.
    QMap<QString, test::ReadableRows> m_intact;
    // Highest rowid of each table in the intact fixture, used as the bound up to which
    // readableRows reads rows, both before and after a repair.
    QMap<QString, qint64> m_highest;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.isValid(), qPrintable(m_fixture.errorString()));
        QString error;
        QVERIFY2(test::fillFixture(m_fixture.dataPath(), kRows, &error), qPrintable(error));
        // The connection is closed before readableRows reads the same file on its own.
        for (const TableDef& def : Schema::tables()) {
            const QString path = m_fixture.dataPath() + def.fileName();
            Connection c;
            QVERIFY(c.open(path, false, true));
            m_highest[def.name] = c.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(def.name)).toLongLong();
            c.close();
            m_intact[def.name] = test::readableRows(path, def.name, m_highest[def.name]);
            // Stops the whole run if any table has 200 readable rows or fewer, so every case
            // starts from a well-filled table.
            QVERIFY(m_intact[def.name].size() > 200);
        }
    }

    // Each row names the table to damage, the kind of damage and what the start must lead to; the
    // random kinds get fixed seeds, which are passed to applyDamage.
    void start_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<Outcome>("outcome");
        using D = Damage;
        // Four seeds on CATASTO, each with 3 areas of 64 random bytes; all must keep at least the
        // rows still readable after the damage.
        for (unsigned seed : {1u, 2u, 3u, 4u})
            QTest::addRow("CATASTO random %u", seed)
                << "CATASTO" << damage(D::RandomBytes, seed, 3, 64) << Outcome::Readable;
        for (unsigned seed : {5u, 6u})
            QTest::addRow("RICHIESTE random %u", seed)
                << "RICHIESTE" << damage(D::RandomBytes, seed, 8, 200) << Outcome::Readable;
        QTest::newRow("COMUNI random") << "COMUNI" << damage(D::RandomBytes, 7, 4, 512) << Outcome::Readable;
        // The engine reads the missing byte as a zero.
        QTest::newRow("cut short by a byte") << "RICHIEDENTI" << damage(D::TruncateByte) << Outcome::AllRowids;
        QTest::newRow("cut short by a page") << "BENEFICIARI" << damage(D::TruncatePage) << Outcome::Readable;
        QTest::newRow("header zeroed") << "MDPROF" << damage(D::ZeroHeader) << Outcome::AllRows;
        QTest::newRow("first page zeroed") << "DENUNCE" << damage(D::ZeroFirstPage) << Outcome::AllRows;
        QTest::newRow("last page zeroed") << "IMPRESE" << damage(D::ZeroLastPage) << Outcome::Readable;
        QTest::newRow("index page zeroed") << "CATASTO" << damage(D::ZeroIndexPage) << Outcome::AllRows;
        QTest::newRow("root page zeroed") << "RICHIESTE" << damage(D::ZeroRootPage) << Outcome::AllRows;
        QTest::newRow("root page pointing at one leaf") << "RICHIEDENTI" << damage(D::LoopingTree) << Outcome::AllRows;
        QTest::newRow("a table page zeroed") << "PROFESSIONISTI" << damage(D::ZeroPage, 5) << Outcome::Readable;
        // A folder in place of the file is the one Unavailable case: its message names both the
        // table and the file.
        QTest::newRow("a folder in its place") << "MDIMPR" << damage(D::Folder) << Outcome::Unavailable;
        QTest::newRow("a text file in its place") << "IMPRESE" << damage(D::TextFile) << Outcome::Irreparable;
        QTest::newRow("an empty file") << "DENUNCE" << damage(D::Empty) << Outcome::Irreparable;
    }
    void start()
    {
        QFETCH(QString, table);
        QFETCH(Damage, damage);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir;
        // The program folder is the temporary directory with a trailing slash; the data sit in its
        // dati/ subfolder, which is where Tdm(program) looks for them.
        const QString program = dir.path() + QLatin1Char('/');
        const QString data = program + QStringLiteral("dati/");
        QVERIFY(copyFolder(m_fixture.dataPath(), data));
        const QString file = table + QStringLiteral(".DAT");
        const QString path = data + file;
        QString error;
        QVERIFY2(test::applyDamage(path, damage, &error), qPrintable(error));
        // Rows the engine can still read right after the damage; each of these must still be there
        // after the start.
        const test::ReadableRows before = test::readableRows(path, table, m_highest[table]);

        {
            // The first start runs in its own scope, so this ui and dm are destroyed before the
            // files are checked and before the second start.
            test::ScriptedInteraction ui;
            QElapsedTimer clock;
            clock.start();
            Tdm dm(program);
            dm.DataModuleCreate();
            // A start that takes 15 seconds or more, repair included, fails the case.
            QVERIFY2(clock.elapsed() < 15000, "the start ends in a few seconds");
            // Damage in one table must not keep the others closed: every view of another table has
            // to be open.
            for (Table* t : dm.views())
                if (t->tableName() != table)
                    QVERIFY2(t->isActive(), qPrintable(t->name()));
            switch (outcome) {
            case Outcome::Readable:
            case Outcome::AllRowids:
            case Outcome::AllRows:
                // No message for the repairable cases; on failure, the texts shown are joined with
                // '|' into the failure message.
                QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));
                QVERIFY(dm.view(table)->isActive());
                // A repair shows one progress window with a single caption, a label naming the
                // file being repaired, and a last label with the count recovered. It also leaves
                // the damaged original beside the table, with the .danneggiata suffix.
                if (!ui.progressCaptions.isEmpty()) {
                    QCOMPARE(ui.progressCaptions, QStringList{QStringLiteral("Attendere prego ...")});
                    QVERIFY(ui.progressLabels.contains(QStringLiteral(" Riparazione Tabella %1...").arg(file)));
                    QVERIFY2(ui.progressLabels.last().startsWith(QStringLiteral("Tabella %1: recuperate ").arg(table)),
                             qPrintable(ui.progressLabels.last()));
                    QVERIFY(QFile::exists(path + QStringLiteral(".danneggiata")));
                } else {
                    QVERIFY2(outcome == Outcome::Readable, "this damage is always found at the start");
                }
                break;
            case Outcome::Unavailable:
                QCOMPARE(ui.texts(), QStringList{QStringLiteral("La tabella %1 non è disponibile: al posto del file "
                                                                "%2 c'è una cartella")
                                                     .arg(table, file)});
                QVERIFY(!dm.view(table)->isActive());
                break;
            case Outcome::Irreparable:
                QCOMPARE(ui.texts(), QStringList{fourLines(file)});
                QVERIFY(!dm.view(table)->isActive());
                break;
            }
            // Whatever the outcome, no progress window may still be open when the start returns.
            QVERIFY(!ui.progressOpen());
        }

        // strayFiles must find nothing left in the data folder; what it finds is listed in the
        // failure message.
        QVERIFY2(test::strayFiles(data).isEmpty(), qPrintable(test::strayFiles(data).join(QLatin1Char(' '))));
        const bool repairable = outcome != Outcome::Unavailable && outcome != Outcome::Irreparable;
        if (repairable) {
            // Reads up to 64 rowids beyond the intact highest, so rows that come back with a
            // somewhat higher rowid are counted too.
            const test::ReadableRows after = test::readableRows(path, table, m_highest[table] + 64);
            // missingRows lists each row readable before the start that is not readable after it;
            // the list must be empty.
            QStringList missing = test::missingRows(before, after);
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
            if (outcome == Outcome::AllRows) {
                missing = test::missingRows(m_intact[table], after);
                QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
            }
            // For AllRowids only the set of row keys is compared, since some bytes of the rows may
            // differ from the intact ones.
            if (outcome == Outcome::AllRowids)
                QCOMPARE(after.rows.uniqueKeys(), m_intact[table].rows.uniqueKeys());
            qDebug("%s: %d rows readable before, %d after, %d at first", qPrintable(table), before.size(), after.size(),
                   m_intact[table].size());
            // Opens the repaired file directly: the engine must find it consistent, and its
            // user_version must be the one the schema gives the table.
            Connection c;
            QVERIFY(c.open(path));
            QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(c.scalar(QStringLiteral("PRAGMA user_version")).toInt(), Schema::table(table)->userVersion());
        }

        // The next start finds nothing more to repair and says no more than before.
        test::ScriptedInteraction ui;
        // Second start on the same folder: a repaired table needs nothing more and shows nothing,
        // while a table that cannot be opened is reported again with exactly one message.
        Tdm dm(program);
        dm.DataModuleCreate();
        if (repairable) {
            QVERIFY(ui.progressCaptions.isEmpty());
            QVERIFY(ui.messages.isEmpty());
            QVERIFY(dm.view(table)->isActive());
        } else {
            QCOMPARE(ui.messages.size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestDamageCases)
#include "tst_damagecases.moc"
