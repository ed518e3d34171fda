/*
 * Exercises how the archive handles damaged table files. Tests build a CATASTO file through
 * Connection and corrupt it byte by byte, using the page-layout helpers below. They then start a
 * Tdm data module under a ScriptedInteraction, which records every message and progress step. Each
 * test checks what the user is told, which tables stay active, how many rows come back, and what
 * is left on disk, such as the ".danneggiata" copy kept beside a repaired table. Other tests edit
 * the CloseRecord fingerprint, or pass raw SQLite result codes to ArchiveError, to show when the
 * full check runs and which errors count as damage.
 */
#include "DamageKit.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/CloseRecord.h"
#include "archive/Connection.h"
#include "archive/TableFile.h"
#include "archive/Tdm.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace zol;

namespace {

// Every byte offset in these helpers is computed from this size, so the tests assume the table
// files are written with 4096-byte pages.
constexpr int kPageSize = 4096;

// Fills CATASTO with n cadastral units, one request each, all with distinct texts.
void fillCatasto(const QString& dataPath, int n)
{
    // A plain connection on the file itself, outside Tdm, so the rows exist before any data module
    // sees the archive.
    Connection c;
    QVERIFY(c.open(dataPath + QStringLiteral("CATASTO.DAT")));
    // One transaction around all n inserts makes the fill a single write instead of n separate
    // commits. Any failed statement stops the test through QVERIFY.
    QVERIFY(c.exec(QStringLiteral("BEGIN")));
    // ID_CATASTO is not given, and rows go in with ID_RICHIESTA 1..n in order. Later checks rely
    // on that by expecting ID_CATASTO to equal ID_RICHIESTA on every surviving row.
    for (int i = 1; i <= n; ++i)
        QVERIFY(c.exec(
            QStringLiteral("INSERT INTO CATASTO (ID_RICHIESTA, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) "
                           "VALUES (?, 'F', 'A', ?, ?, ?)"),
            QVariantList{i, QString::number(i % 99999), QString::number(i * 7 % 99999), QString::number(i % 9999)}));
    // Without the COMMIT, closing the connection would leave the rows unwritten and the page scans
    // would find no data pages.
    QVERIFY(c.exec(QStringLiteral("COMMIT")));
}

// Page numbers (1-based) of the file whose b-tree page type byte is type: 0x0D table leaf, 0x0A index leaf, 0x02 index
// interior.
QList<int> pagesOfType(const QString& path, char type)
{
    // Open failures are not checked: a missing file reads as empty and yields an empty list, which
    // the callers' size checks then catch.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    QList<int> pages;
    // Page 1 is skipped because its first 100 bytes hold the database header, so its type byte is
    // not at offset 0. Only whole pages are scanned: a 40960-byte file gives pages 2 to 10.
    for (int p = 2; p * kPageSize <= all.size(); ++p)
        if (all.at((p - 1) * kPageSize) == type)
            pages << p;
    return pages;
}

// Reads the two-byte big-endian cell count stored at offset 3 of a b-tree page header. On a table
// leaf this is the number of rows the page holds.
int cellsOnPage(const QString& path, int page)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    f.seek(qint64(page - 1) * kPageSize + 3);
    const QByteArray b = f.read(2);
    // Example: bytes 0x00 0x1C give (0 << 8) | 28 = 28 cells.
    return (uchar(b[0]) << 8) | uchar(b[1]);
}

// Writes length bytes of a pattern that changes with i, so the region is not left as zeros. At a
// page start, 64 bytes cover the page header and the start of its cell pointer array.
void overwrite(const QString& path, qint64 offset, int length)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    QByteArray junk(length, '\0');
    for (int i = 0; i < length; ++i)
        junk[i] = char(0xA5 ^ (i * 31));
    f.write(junk);
}

// The exact text of the single message expected when a table can be neither opened nor repaired.
// It is compared whole, so any change to the wording in the program must be copied here.
const QString kFourLines = QStringLiteral("Attenzione la Tabella \"CATASTO.DAT\" risulta danneggiata\n"
                                          "in modo irreversibile oppure é in uso da un altro\n"
                                          "Utente. Utilizzare il menu Utilità e la funzione\n"
                                          "Riparazione archivi per ripristinarla.");

} // namespace

// Each slot builds its own TestFolder, so every test starts from a fresh archive and none depends
// on another's files.
class TestTableRepair : public QObject
{
    Q_OBJECT

private slots:
    // Runs the damage test once against an index leaf and once against a table leaf, which differ
    // in whether rows are lost.
    void damagedPageIsRebuilt_data()
    {
        QTest::addColumn<char>("pageType");
        QTest::newRow("index leaf page") << char(0x0A);
        QTest::newRow("table leaf page") << char(0x0D);
    }
    void damagedPageIsRebuilt()
    {
        QFETCH(char, pageType);
        test::TestFolder folder;
        const QString path = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        const int total = 3000;
        fillCatasto(folder.dataPath(), total);
        const QList<int> pages = pagesOfType(path, pageType);
        QVERIFY(pages.size() > 3);
        // Taking the middle entry keeps the victim away from both ends of the list.
        const int victim = pages.at(pages.size() / 2);
        // Rows on a destroyed table page are lost; a destroyed index page loses nothing.
        const int lost = pageType == 0x0D ? cellsOnPage(path, victim) : 0;
        QVERIFY(pageType != 0x0D || lost > 0);
        // Only the first 64 bytes are hit, so neighbouring pages stay readable and the expected
        // loss is exactly the victim's cells.
        overwrite(path, qint64(victim - 1) * kPageSize, 64);

        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        // On failure, the joined message texts are printed, so an unexpected dialog shows what it
        // said.
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));
        // A single caption means one progress window served the whole repair.
        QCOMPARE(ui.progressCaptions, QStringList{QStringLiteral("Attendere prego ...")});
        QVERIFY(ui.progressLabels.contains(QStringLiteral(" Riparazione Tabella CATASTO.DAT...")));
        QCOMPARE(ui.progressValues.last(), 100);
        QVERIFY(!ui.progressOpen());
        QVERIFY(dm.isTableOpen(QStringLiteral("CATASTO")));

        // Every readable row is back, with its own values, and the file is sound.
        Connection c;
        QVERIFY(c.open(path));
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Example: if the destroyed table leaf held 28 rows, 2972 of the 3000 must be read back.
        // For an index leaf, all 3000 must be.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM CATASTO")).toInt(), total - lost);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM CATASTO WHERE FOGLIO <> ID_RICHIESTA % 99999 "
                                         "OR PARTICELLA <> ID_RICHIESTA * 7 % 99999 OR ID_CATASTO <> ID_RICHIESTA"))
                     .toInt(),
                 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'IDX_RICHIESTA'")).toInt(),
                 1);
        // The repaired file must carry the same user_version as before, otherwise the archive
        // would treat it as a different file.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 65536);
        // A new row never takes an id that the table has given before.
        QVERIFY(dm.ttCATASTO.isActive());
        // A DENUNCE row and then a RICHIESTE row are posted before the CATASTO row. The test
        // relies on this order so the new cadastral unit has a request to belong to.
        dm.ttDENUNCE.append();
        dm.ttDENUNCE.post();
        dm.ttRICHIESTE.append();
        dm.ttRICHIESTE.post();
        dm.ttCATASTO.append();
        QVERIFY(dm.ttCATASTO.post());
        // Must exceed 3000 even when the highest rows sat on the lost page.
        QVERIFY(dm.ttCATASTO.integer("ID_CATASTO") > total);
        // The damaged file is kept aside.
        QVERIFY(QFile::exists(path + QStringLiteral(".danneggiata")));
    }

    void destroyedHeaderIsRebuilt()
    {
        test::TestFolder folder;
        fillCatasto(folder.dataPath(), 50);
        const QString path = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Replaces the 100-byte database header with filler and keeps every page after it, so the
        // rows are still there but the file no longer opens as a database.
        const QByteArray damaged = QByteArray(100, '\x5A') + f.readAll().mid(100);
        f.close();
        {
            // WriteOnly truncates the file, so it ends up exactly as long as damaged.
            QFile w(path);
            QVERIFY(w.open(QIODevice::WriteOnly));
            w.write(damaged);
        }

        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));
        // 50 of 50: with only the header destroyed, every row is recovered.
        QCOMPARE(ui.progressLabels.last(), QStringLiteral("Tabella CATASTO: recuperate 50 righe su 50"));
        QCOMPARE(ui.progressValues.last(), 100);
        QVERIFY(dm.ttCATASTO.isActive());
        QCOMPARE(
            dm.db().scalar(QStringLiteral("SELECT count(*) FROM CATASTO WHERE FOGLIO = ID_RICHIESTA % 99999")).toInt(),
            50);
        QCOMPARE(dm.db().scalar(QStringLiteral("PRAGMA CATASTO.user_version")).toInt(), 65536);
        // The damaged file is kept as it was.
        QFile kept(path + QStringLiteral(".danneggiata"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The kept copy must equal the bytes written before the repair, so it is saved before any
        // repair step touches the file.
        QCOMPARE(kept.readAll(), damaged);
    }

    void irreparableTableGivesOneMessage()
    {
        test::TestFolder folder;
        const QString path = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        // Plain text with no database header at all, so no page can be salvaged.
        const QByteArray text = QByteArray("Elenco delle particelle catastali\n").repeated(200);
        {
            QFile w(path);
            QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
            w.write(text);
        }

        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QCOMPARE(ui.texts(), QStringList{kFourLines});
        // One caption shows that a repair was tried before the message was given.
        QCOMPARE(ui.progressCaptions.size(), 1);
        QVERIFY(!ui.progressOpen());
        QVERIFY(!dm.ttCATASTO.isActive());
        for (Table* t : dm.views())
            if (t != &dm.ttCATASTO)
                QVERIFY2(t->isActive(), qPrintable(t->name())); // the program goes on with the others
        // COMUNI, opened after CATASTO, is read in full, showing the start continued past the
        // failure.
        QCOMPARE(dm.ttCOMUNI.rowCount(), 8182);
        // The file is left as it was, for a specialist, and nothing else is left beside it.
        QFile after(path);
        after.open(QIODevice::ReadOnly);
        QCOMPARE(after.readAll(), text);
        QVERIFY(test::strayFiles(folder.dataPath()).isEmpty());
        QVERIFY(!QFile::exists(path + QStringLiteral(".danneggiata")));

        // An operation that needs the table says why it cannot run.
        ui.messages.clear();
        // Fails because CATASTO is listed, even though DENUNCE is available. The message names
        // only the unavailable table.
        QVERIFY(!dm.requireTables({QStringLiteral("DENUNCE"), QStringLiteral("CATASTO")}));
        QCOMPARE(ui.texts(), QStringList{QStringLiteral(
                                 "La tabella CATASTO non è disponibile: il file CATASTO.DAT è danneggiato e non "
                                 "è stato possibile ripararlo (il file non contiene una tabella leggibile)")});
        QVERIFY(dm.requireTables({QStringLiteral("DENUNCE")}));
    }

    void missingTableIsNamedOnce()
    {
        test::TestFolder folder;
        QVERIFY(QFile::remove(folder.dataPath() + QStringLiteral("MDIMPR.DAT")));
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        // 14 is SQLite's "unable to open" result code. This maps it without opening anything, to
        // show a missing file is told apart from damage.
        const ArchiveError e =
            ArchiveError::fromSql({14, 14, QStringLiteral("unable to open")}, QStringLiteral("MDIMPR.DAT"));
        QCOMPARE(e.code, int(ArchiveError::TableMissing));
        QVERIFY(!e.isDamage());
        dm.DataModuleCreate();
        const QString text = QStringLiteral(
            "La tabella MDIMPR non è disponibile: il file MDIMPR.DAT non si trova nella cartella dei dati");
        QCOMPARE(ui.texts(), QStringList{text});
        // No progress caption: a missing file is never sent to repair.
        QVERIFY(ui.progressCaptions.isEmpty());
        QVERIFY(!dm.ttMDIMPR.isActive());
        QVERIFY(dm.ttCOMUNI.isActive());                                           // opened after it
        QVERIFY(!QFile::exists(folder.dataPath() + QStringLiteral("MDIMPR.DAT"))); // never created
        // The same text that was shown at start is kept, and is repeated verbatim when a later
        // operation needs the tables.
        QCOMPARE(dm.startError(), text);
        ui.messages.clear();
        QVERIFY(!dm.requireTables(Tdm::tableNames()));
        QCOMPARE(ui.texts(), QStringList{text});
    }

    // Damage that the checks at opening cannot see (the file looks as it did at the last clean
    // close) is named with its table by the first statement that meets it, and offered for repair
    // once; declined, the table serves no operation and is repaired at the next start.
    void damageMetInUse_data()
    {
        QTest::addColumn<bool>("repairNow");
        QTest::newRow("repaired at once") << true;
        QTest::newRow("repaired at the next start") << false;
    }
    void damageMetInUse()
    {
        QFETCH(bool, repairNow);
        test::TestFolder folder;
        const QString path = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        const int total = 3000;
        fillCatasto(folder.dataPath(), total);
        {
            // A clean open and close first, so the CloseRecord holds an entry for CATASTO.
            test::ScriptedInteraction quiet;
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            dm.DataModuleDestroy();
        }
        const QList<int> leaves = pagesOfType(path, 0x0D);
        const int victim = leaves.at(leaves.size() / 2);
        const int lost = cellsOnPage(path, victim);
        overwrite(path, qint64(victim - 1) * kPageSize, 64);
        // As if the disk had returned other bytes without the file being written.
        CloseRecord record;
        record.load(folder.dataPath());
        QVERIFY(record.entries.contains(QStringLiteral("CATASTO")));
        // Storing the damaged file's fingerprint makes the open-time check see the file as
        // unchanged since the clean close, so only use will find the damage.
        record.entries[QStringLiteral("CATASTO")].fingerprint = TableFile::inspect(path).fingerprint;
        QVERIFY(record.save(folder.dataPath()));

        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(ui.progressCaptions.isEmpty());
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(dm.ttCATASTO.isActive());

        const QString damaged = QStringLiteral("La tabella \"CATASTO.DAT\" è danneggiata.");
        // A full scan is needed to reach the overwritten leaf. It fails with a short text, while
        // the offer waits until the statement has ended.
        dm.Q1.setSql(QStringLiteral("select * from CATASTO"));
        QVERIFY(!dm.Q1.open());
        QCOMPARE(dm.Q1.errorString(), damaged);
        QVERIFY(!dm.Q1.open()); // met again: still one offer
        QCOMPARE(dm.Q1.errorString(), damaged);
        QVERIFY(ui.messages.isEmpty()); // offered once the statement has ended
        ui.answer(repairNow ? Interaction::Yes : Interaction::No);
        // The offer is not shown inside open(), so the event loop must run before the answer is
        // consumed and its result shows in ui.messages.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(ui.messages.size(), repairNow ? 2 : 1);
        QCOMPARE(ui.messages.first().icon, Interaction::Icon::Question);
        QCOMPARE(ui.messages.first().text,
                 QStringLiteral("La tabella \"CATASTO.DAT\" risulta danneggiata.\nRipararla ora? Le righe ancora "
                                "leggibili saranno recuperate e il file danneggiato resterà conservato accanto alla "
                                "tabella."));
        // Both counts are total - lost: every row still readable is recovered, e.g. 3000 - 28 =
        // 2972 of 2972.
        const QString summary = QStringLiteral("Tabella CATASTO: recuperate %1 righe su %1").arg(total - lost);
        if (repairNow) {
            QCOMPARE(ui.messages.at(1).text, summary);
            QVERIFY(dm.Q1.open());
            QCOMPARE(dm.Q1.rowCount(), total - lost);
            QVERIFY(dm.ttCATASTO.isActive());
            QVERIFY(dm.requireTables({QStringLiteral("CATASTO")}));
            QVERIFY(QFile::exists(path + QStringLiteral(".danneggiata")));
            return;
        }
        ui.messages.clear();
        QVERIFY(!dm.requireTables({QStringLiteral("CATASTO")}));
        QCOMPARE(ui.texts(), QStringList{QStringLiteral("La tabella CATASTO non è disponibile: il file CATASTO.DAT è "
                                                        "danneggiato; sarà riparato al prossimo avvio del programma")});
        dm.DataModuleDestroy();

        // A fresh data module on the same folder stands for the next start. It repairs without
        // asking, so no message appears, only the progress summary.
        test::ScriptedInteraction next;
        Tdm again(folder.path());
        again.DataModuleCreate();
        QVERIFY(next.messages.isEmpty());
        QCOMPARE(next.progressLabels.last(), summary);
        QVERIFY(again.requireTables({QStringLiteral("CATASTO")}));
    }

    // A file written since the last clean close gets the full check at opening, which finds an
    // index that no longer matches its table; a file as it was at the clean close gets the light one.
    void fullCheckOnlyForChangedFiles()
    {
        test::TestFolder folder;
        const QString path = folder.dataPath() + QStringLiteral("CATASTO.DAT");
        fillCatasto(folder.dataPath(), 500);
        {
            test::ScriptedInteraction quiet;
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            dm.DataModuleDestroy();
        }
        // An index entry that points at another row: sound pages, a wrong index.
        {
            Connection c;
            QVERIFY(c.open(path));
            QVERIFY(c.exec(QStringLiteral("PRAGMA writable_schema=ON")));
            // The index's root page number comes from sqlite_master. The connection is then closed
            // so the raw file write below does not race an open handle.
            const int root =
                c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'IDX_RICHIESTA'")).toInt();
            c.close();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray page;
            f.seek(qint64(root - 1) * kPageSize);
            page = f.read(kPageSize);
            // The last byte of the first cell is its rowid: point it elsewhere.
            const int cell = (uchar(page[8]) << 8) | uchar(page[9]);
            // The cell's first byte is read as the payload size, which holds for a one-byte
            // varint. The payload then runs from cell + 1 to cell + size, and its last byte
            // belongs to the rowid.
            const int size = uchar(page[cell]);
            // Flipping bit 0x40 of that byte keeps every page well formed while the entry points
            // at a different row.
            page[cell + size] = char(page[cell + size] ^ 0x40);
            f.seek(qint64(root - 1) * kPageSize);
            f.write(page);
        }
        CloseRecord record;
        record.load(folder.dataPath());
        // The clean fingerprint is kept so it can be put back later, making the changed file look
        // changed again.
        const QByteArray cleanFingerprint = record.entries.value(QStringLiteral("CATASTO")).fingerprint;
        QVERIFY(!cleanFingerprint.isEmpty());
        record.entries[QStringLiteral("CATASTO")].fingerprint = TableFile::inspect(path).fingerprint;
        QVERIFY(record.save(folder.dataPath()));
        {
            // Unchanged by the record's account: only the light check, which does not see it.
            test::ScriptedInteraction ui;
            Tdm dm(folder.path());
            dm.DataModuleCreate();
            QVERIFY(ui.progressCaptions.isEmpty());
            // The light check passes at opening, yet the fuller checkTable still reports the
            // mismatch.
            QVERIFY(!dm.checkTable(QStringLiteral("CATASTO")).isEmpty()); // the check a repair asks for sees it
        }
        record.entries[QStringLiteral("CATASTO")].fingerprint = cleanFingerprint;
        QVERIFY(record.save(folder.dataPath()));
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY(ui.messages.isEmpty());
        // With the clean fingerprint restored, the file differs from the record, gets the full
        // check at opening, and is rebuilt with all 500 rows.
        QCOMPARE(ui.progressLabels.last(), QStringLiteral("Tabella CATASTO: recuperate 500 righe su 500"));
        QVERIFY(dm.checkTable(QStringLiteral("CATASTO")).isEmpty());
    }

    // The connection's own file holds no table: damaged, it is made again and the archive opens.
    void damagedAnchorIsMadeAgain()
    {
        test::TestFolder folder;
        {
            QFile w(folder.dataPath() + QStringLiteral("ZOL2007.DB"));
            QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Two pages of filler bytes with no database header, so the connection's own file
            // cannot be opened as it stands.
            w.write(QByteArray(8192, '\x33'));
        }
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('|'))));
        for (Table* t : dm.views())
            QVERIFY2(t->isActive(), qPrintable(t->name()));
        // A transaction and a posted row prove the remade file carries writes, not just opens.
        QVERIFY(dm.StartTransaction());
        dm.ttDENUNCE.append();
        QVERIFY(dm.ttDENUNCE.post());
        QVERIFY(dm.Commit());
    }

    void damageCodes_data()
    {
        QTest::addColumn<int>("sqlite");
        QTest::addColumn<int>("extended");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("damage");
        QTest::newRow("not a database") << 26 << 26 << "file is not a database" << 8961 << true;
        QTest::newRow("corrupt data") << 11 << 11 << "database disk image is malformed" << 8962 << true;
        QTest::newRow("corrupt index") << 11 << 11 << "wrong # of entries in index IDX_RICHIESTA" << 8965 << true;
        // The extended code is the primary code 10 plus a subcode in the high byte: 10 | (1 << 8)
        // = 266 for a read error, and 10 | (3 << 8) = 778 for a write error. Both must map to
        // distinct archive codes.
        QTest::newRow("read error") << 10 << (10 | (1 << 8)) << "disk I/O error" << 9217 << true;
        QTest::newRow("write error") << 10 << (10 | (3 << 8)) << "disk I/O error" << 9218 << true;
        // Busy and permission errors are not damage, so they must never start a repair.
        QTest::newRow("busy") << 5 << 5 << "database is locked" << 10243 << false;
        QTest::newRow("permission") << 3 << 3 << "access permission denied" << 20003 << false;
    }
    void damageCodes()
    {
        QFETCH(int, sqlite);
        QFETCH(int, extended);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(bool, damage);
        // X.DAT only names the file in the error. No file is opened.
        const ArchiveError e = ArchiveError::fromSql({sqlite, extended, text}, QStringLiteral("X.DAT"));
        QCOMPARE(e.code, code);
        QCOMPARE(e.isDamage(), damage);
    }
};

QTEST_GUILESS_MAIN(TestTableRepair)
#include "tst_tablerepair.moc"
