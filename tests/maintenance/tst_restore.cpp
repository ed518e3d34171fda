// Restoring the archive from a zip: a good backup replaces exactly the tables it holds; a bad
// one (climbing names, other files, tables that are not tables or are too new, damaged or lying
// zips) is refused with a message and leaves every file of the program folder as it was; a swap
// of the tables cut short at any point is completed when the archive is next opened.

#include "SampleArchive.h"
#include "ZipFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "maintenance/ArchiveBackup.h"
#include "maintenance/ArchiveRestore.h"
#include "archive/TableSwap.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

// Ends every refusal message, stating that the current archive was left unchanged.
const QString kTail = QStringLiteral("\nI dati dell'archivio corrente non sono stati modificati.");

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase and shared by every test. table() reads its raw files as the
    // expected bytes.
    std::unique_ptr<TestFolder> m_source; // the archive that was saved: sample filings
    QTemporaryDir m_zips;
    // The zip of all table files of m_source, written once and restored by several tests.
    QString m_goodZip;

    QByteArray table(const QString& name) const { return ziptest::readFile(m_source->dataPath() + name); }
    QString zipPath(const QString& name) const { return m_zips.filePath(name); }

    // A table file of the source archive with its version stamp changed.
    QByteArray stamped(const QString& name, int userVersion)
    {
        // Works on a copy in the zips folder, so the source table keeps its stamp. The copy is
        // read back only after the connection is closed.
        const QString copy = zipPath(QStringLiteral("stamp-") + name);
        ziptest::writeFile(copy, table(name));
        Connection c;
        if (!c.open(copy) || !c.exec(QStringLiteral("PRAGMA user_version=%1").arg(userVersion)))
            return {};
        c.close();
        return ziptest::readFile(copy);
    }

private slots:
    void initTestCase()
    {
        m_source = std::make_unique<TestFolder>();
        QVERIFY(m_source->isValid());
        {
            ScriptedInteraction user;
            Tdm dm(m_source->path());
            dm.DataModuleCreate();
            QString error;
            QVERIFY2(test::fillSampleArchive(dm, &error), qPrintable(error));
            // Tables and connection are closed before zipping, so the table files are read as
            // complete files.
            dm.CloseTables();
            dm.closeConnection();
        }
        m_goodZip = zipPath(QStringLiteral("ZOL_010224.ZIP"));
        QString error;
        QVERIFY2(writeBackupZip(archiveTableFiles(m_source->dataPath()), m_goodZip, {}, &error), qPrintable(error));
    }

    void goodBackupReplacesTheTables()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        ScriptedInteraction user;
        QStringList log;
        QList<int> percents;
        // The two callbacks collect log lines and percentages in the order they arrive.
        MaintenanceObserver o{[&log](const QString& l) { log << l; }, [&percents](int p) { percents << p; }};
        int count = 0;
        QVERIFY(restoreArchive(folder.dataPath(), m_goodZip, o, &count));
        QCOMPARE(count, 10);
        QCOMPARE(user.texts(), QStringList{QStringLiteral("Riristino archivio eseguito con successo.\n"
                                                          "Totale files ripristinati: 10")});
        QCOMPARE(user.messages.first().title, QStringLiteral("Ripristino Archivio"));
        // Twelve lines: one per table, DENUNCE.DAT first and COMUNI.DAT tenth, then the source
        // path and the success line.
        QCOMPARE(log.size(), 12);
        QCOMPARE(log.first(), QStringLiteral("DENUNCE.DAT"));
        QCOMPARE(log.at(9), QStringLiteral("COMUNI.DAT"));
        QCOMPARE(log.at(10), QStringLiteral("Archivio ripristinato :") + m_goodZip);
        QCOMPARE(log.at(11), QStringLiteral("Ripristino avvenuto con successo."));
        // Percentages never go back, and they end at 100.
        QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
        QCOMPARE(percents.last(), 100);
        for (const QString& f : archiveTableFiles(m_source->dataPath())) {
            const QString name = QFileInfo(f).fileName();
            QVERIFY2(ziptest::readFile(folder.dataPath() + name) == table(name), qPrintable(name));
        }
        // The staging folder beside the data folder is gone once the restore has finished.
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("dati.ripristino")));

        // Opening the restored archive raises no new message and finds the two sample filings.
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.startError().isEmpty());
        QCOMPARE(dm.ttDENUNCE.rowCount(), 2);
        QCOMPARE(user.messages.size(), 1);
    }

    void badArchiveChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("reason");
        // Every row writes the same bad.zip but keeps the bytes, so rows do not depend on each
        // other's files.
        const auto zip = [this](const ziptest::Entries& entries) {
            const QString path = zipPath(QStringLiteral("bad.zip"));
            return ziptest::writeZip(path, entries) ? ziptest::readFile(path) : QByteArray();
        };
        const QByteArray denunce = table(QStringLiteral("DENUNCE.DAT"));
        const QByteArray richieste = table(QStringLiteral("RICHIESTE.DAT"));
        const QByteArray good = ziptest::readFile(m_goodZip);

        // These rows cover each form of a name with a folder part: ../, an absolute path,
        // backslashes, a sub-folder and a drive letter. The reason must quote the entry.
        QTest::newRow("an entry climbing with ../") << zip({{"DENUNCE.DAT", denunce}, {"../DENUNCE.DAT", denunce}})
                                                    << "la voce \"../DENUNCE.DAT\" contiene un percorso di cartella";
        QTest::newRow("an absolute name") << zip({{"/etc/x", "x"}, {"DENUNCE.DAT", denunce}})
                                          << "la voce \"/etc/x\" contiene un percorso di cartella";
        QTest::newRow("a climb with backslashes") << zip({{"a\\..\\..\\RICHIESTE.DAT", richieste}})
                                                  << "la voce \"a\\..\\..\\RICHIESTE.DAT\" contiene un percorso di "
                                                     "cartella";
        QTest::newRow("a table in a folder")
            << zip({{"dati/DENUNCE.DAT", denunce}}) << "la voce \"dati/DENUNCE.DAT\" contiene un percorso di cartella";
        QTest::newRow("a drive") << zip({{"C:DENUNCE.DAT", denunce}})
                                 << "la voce \"C:DENUNCE.DAT\" contiene un percorso di cartella";
        QTest::newRow("a file that is not a table of the archive")
            << zip({{"DENUNCE.DAT", denunce}, {"LEGGIMI.TXT", "ciao"}})
            << "la voce \"LEGGIMI.TXT\" non è una tabella dell'archivio";
        QTest::newRow("a text named like a table") << zip({{"RICHIESTE.DAT", QByteArray(5000, 'x')}})
                                                   << "RICHIESTE.DAT: il file non è una tabella dell'archivio (file "
                                                      "is not a database)";
        QTest::newRow("another table under the name")
            << zip({{"DENUNCE.DAT", richieste}}) << "DENUNCE.DAT: il file non contiene la tabella DENUNCE";
        // user_version holds the major version in its upper 16 bits, so 2 * 65536 = 131072 reads
        // as 2.0, beyond the 1.1 the program accepts.
        QTest::newRow("a table of a newer version")
            << zip({{"RICHIESTE.DAT", richieste}, {"DENUNCE.DAT", stamped(QStringLiteral("DENUNCE.DAT"), 2 * 65536)}})
            << "la tabella DENUNCE.DAT è della versione 2.0, più recente di quelle che questo programma sa leggere "
               "(fino alla 1.1)";
        // Names that differ only in letter case count as the same table.
        QTest::newRow("a table twice") << zip({{"DENUNCE.DAT", denunce}, {"denunce.dat", denunce}})
                                       << "la tabella DENUNCE.DAT compare due volte";
        // The first 60% of the good zip loses the central directory, which sits at the end of a
        // zip.
        QTest::newRow("a truncated zip") << good.left(good.size() * 6 / 10)
                                         << "il file non è un archivio ZIP integro (Not a zip archive)";
        // 0xFFFFFFF0 is 4294967280, the number the message must quote.
        QTest::newRow("an absurd declared size")
            << ziptest::withDeclaredSize(zip({{"DENUNCE.DAT", denunce}}), 0xFFFFFFF0u)
            << "la voce \"DENUNCE.DAT\" dichiara una dimensione non plausibile (4294967280 byte)";
        QTest::newRow("more data than declared")
            << ziptest::withDeclaredSize(zip({{"DENUNCE.DAT", denunce}}), quint32(denunce.size() / 2))
            << "la tabella DENUNCE.DAT contiene più dati di quelli dichiarati";
        QTest::newRow("a text file renamed .zip") << QByteArray("Questo non è un archivio.\r\n").repeated(40)
                                                  << "il file non è un archivio ZIP integro (Not a zip archive)";
        // The zip end signature followed by 18 zero bytes forms a 22-byte end record with no
        // entries.
        QTest::newRow("a zip without entries")
            << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << "l'archivio non contiene nessuna tabella";
    }
    void badArchiveChangesNothing()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, reason);
        // An empty blob would mean the row's zip could not be built.
        QVERIFY(!zip.isEmpty());
        const QString path = zipPath(QStringLiteral("ripristino.zip"));
        QVERIFY(ziptest::writeFile(path, zip));
        TestFolder folder;
        QVERIFY(folder.isValid());
        // The snapshot covers the whole program folder, not only the data folder, so a climbing
        // entry that lands one level up is also caught.
        const auto before = ziptest::snapshot(folder.path());

        ScriptedInteraction user;
        QVERIFY(!restoreArchive(folder.dataPath(), path, {}));
        QCOMPARE(
            user.texts(),
            QStringList{QStringLiteral("Il ripristino dall'archivio %1 non è stato eseguito: %2.").arg(path, reason) +
                        kTail});
        QCOMPARE(user.messages.first().icon, Interaction::Icon::Error);
        QVERIFY(ziptest::snapshot(folder.path()) == before);
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("dati.ripristino")));
        // One level above the data folder is where "../DENUNCE.DAT" would have landed.
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("DENUNCE.DAT")));
    }

    void missingFile()
    {
        TestFolder folder;
        ScriptedInteraction user;
        // This zip is never written, so the path names a missing file.
        const QString path = zipPath(QStringLiteral("manca.zip"));
        QVERIFY(!restoreArchive(folder.dataPath(), path, {}));
        QCOMPARE(user.texts(),
                 QStringList{QStringLiteral("Attenzione il file ") + path + QStringLiteral(" non esiste.")});
        QCOMPARE(user.messages.first().title, QStringLiteral("Attenzione"));
        QCOMPARE(user.messages.first().icon, Interaction::Icon::Error);
    }

    // Tables the backup does not hold stay, and so do other files; a table whose file has its
    // name in other letters keeps that name.
    void onlyTheTablesOfTheBackupAreReplaced()
    {
        TestFolder folder;
        // The lower-case name checks that the restore writes into the existing file name instead
        // of adding DENUNCE.DAT beside it.
        QVERIFY(QFile::rename(folder.dataPath() + QStringLiteral("DENUNCE.DAT"),
                              folder.dataPath() + QStringLiteral("denunce.dat")));
        QVERIFY(ziptest::writeFile(folder.dataPath() + QStringLiteral("NOTE.txt"), "appunti"));
        // A journal beside a replaced table must not be played back onto the new file.
        QVERIFY(ziptest::writeFile(folder.dataPath() + QStringLiteral("RICHIESTE.DAT-journal"), QByteArray(512, 'j')));
        const auto before = ziptest::snapshot(folder.dataPath());
        const QString path = zipPath(QStringLiteral("due.zip"));
        QVERIFY(ziptest::writeZip(path, {{"DENUNCE.DAT", table(QStringLiteral("DENUNCE.DAT"))},
                                         {"RICHIESTE.DAT", table(QStringLiteral("RICHIESTE.DAT"))}}));
        ScriptedInteraction user;
        QVERIFY(restoreArchive(folder.dataPath(), path, {}));
        QCOMPARE(user.texts(), QStringList{QStringLiteral("Riristino archivio eseguito con successo.\n"
                                                          "Totale files ripristinati: 2")});
        // take() removes the two replaced tables once their bytes are checked. What remains must
        // equal the old snapshot minus them and the journal, so NOTE.txt and the untouched tables
        // are byte-identical.
        auto after = ziptest::snapshot(folder.dataPath());
        QCOMPARE(after.take(QStringLiteral("denunce.dat")), table(QStringLiteral("DENUNCE.DAT")));
        QCOMPARE(after.take(QStringLiteral("RICHIESTE.DAT")), table(QStringLiteral("RICHIESTE.DAT")));
        auto expected = before;
        expected.remove(QStringLiteral("denunce.dat"));
        expected.remove(QStringLiteral("RICHIESTE.DAT"));
        expected.remove(QStringLiteral("RICHIESTE.DAT-journal"));
        // Keys are compared first, so a mismatch shows which file is extra or missing before the
        // bytes are compared.
        QCOMPARE(after.keys(), expected.keys());
        QVERIFY(after == expected);

        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(dm.startError().isEmpty());
        QCOMPARE(dm.ttDENUNCE.rowCount(), 2);
        QCOMPARE(user.messages.size(), 1);
    }

    // The tables' swap cut short after any number of its renames (as a kill would) leaves an
    // archive that opens as the whole new one; cut before it was decided, as the whole old one.
    void swapCutShortIsCompletedAtTheNextStart_data()
    {
        QTest::addColumn<int>("renames");
        // -2 stops before begin(). The rows 0 to 7 cut complete() after that many renames.
        QTest::newRow("before the swap was decided") << -2;
        // Three tables, one with a journal beside it: 3 + 3 + 1 renames.
        for (int k = 0; k <= 7; ++k)
            QTest::addRow("after %d renames", k) << k;
    }
    void swapCutShortIsCompletedAtTheNextStart()
    {
        QFETCH(int, renames);
        TestFolder folder;
        QVERIFY(ziptest::writeFile(folder.dataPath() + QStringLiteral("CATASTO.DAT-journal"), QByteArray()));
        const auto before = ziptest::snapshot(folder.dataPath());
        const QStringList names{QStringLiteral("DENUNCE.DAT"), QStringLiteral("CATASTO.DAT"),
                                QStringLiteral("RICHIEDENTI.DAT")};
        {
            TableSwap swap(folder.dataPath());
            QCOMPARE(swap.stagingFolder(), folder.path() + QStringLiteral("dati.ripristino/"));
            QString error;
            QVERIFY2(swap.prepare(&error), qPrintable(error));
            QVERIFY(QFileInfo(folder.path() + QStringLiteral("dati.ripristino/nuovi")).isDir());
            for (const QString& n : names)
                QVERIFY(ziptest::writeFile(swap.newFolder() + n, table(n)));
            if (renames >= -1) {
                QVERIFY2(swap.begin(names, &error), qPrintable(error));
                const bool done = swap.complete(&error, renames);
                // The second argument to complete() is how many renames the test lets it make.
                // With 7 or more, every rename is done and it returns true.
                QCOMPARE(done, renames >= 7);
            }
            // The process ends here: nothing more of the swap runs.
        }
        // Leaving the block destroys the swap with no further calls, as a killed process would.
        // Opening the archive must then finish or drop the swap without any message.
        ScriptedInteraction user;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.texts().join(QLatin1Char('|'))));
        QVERIFY(dm.startError().isEmpty());
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("dati.ripristino")));
        auto after = ziptest::snapshot(folder.dataPath());
        // At -2 nothing was decided, so the old tables stay and the archive has no filings.
        if (renames < -1) {
            // Every table as it was (the engine itself drops the empty journal, and the
            // connection adds its own file, when the archive opens).
            for (const QString& f : archiveTableFiles(folder.dataPath())) {
                const QString n = QFileInfo(f).fileName();
                QVERIFY2(after.value(n) == before.value(n), qPrintable(n));
            }
            QCOMPARE(dm.ttDENUNCE.rowCount(), 0);
        } else {
            for (const QString& n : names)
                QVERIFY2(after.value(n) == table(n), qPrintable(n));
            // The old journal of a replaced table must not survive next to the new file.
            QVERIFY(!after.contains(QStringLiteral("CATASTO.DAT-journal")));
            QCOMPARE(dm.ttDENUNCE.rowCount(), 2);
        }
    }

    // A swap that fails half-way puts every old file back.
    void failedSwapIsUndone()
    {
        TestFolder folder;
        const auto before = ziptest::snapshot(folder.dataPath());
        const QStringList names{QStringLiteral("DENUNCE.DAT"), QStringLiteral("RICHIESTE.DAT"),
                                QStringLiteral("CATASTO.DAT")};
        TableSwap swap(folder.dataPath());
        QString error;
        QVERIFY(swap.prepare(&error));
        for (const QString& n : names)
            QVERIFY(ziptest::writeFile(swap.newFolder() + n, table(n)));
        QVERIFY(swap.begin(names, &error));
        // The third table's place among the old files is taken: its move fails.
        QVERIFY(ziptest::writeFile(swap.oldFolder() + QStringLiteral("CATASTO.DAT"), "occupato"));
        QVERIFY(!swap.complete(&error));
        QCOMPARE(error, QStringLiteral("stato incoerente della tabella CATASTO.DAT"));
        QVERIFY(ziptest::snapshot(folder.dataPath()) != before);
        // undo() restores the old files and discard() removes the staging folder. Only after both
        // is the data folder as it was.
        QVERIFY(swap.undo(&error));
        QVERIFY(swap.discard(&error));
        QVERIFY(ziptest::snapshot(folder.dataPath()) == before);
        QVERIFY(!QFileInfo::exists(swap.stagingFolder()));
    }
};

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
