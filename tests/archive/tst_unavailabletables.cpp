/*
 * Checks that each operation needing a table that failed to open reports that table and its
 * reason, rather than failing later. Each data row spoils one table file in a fresh test folder by
 * putting a folder in its place, writing text into it, emptying it or removing it. It then opens
 * the archive and runs one operation. The operation must fail and show exactly one expected
 * message, without opening a report. The consistency check instead returns the message to its
 * caller.
 */
#include "DamageKit.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "reports/PrintRoutines.h"
#include "transmission/TransmissionFile.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QDir>
#include <QTest>

using namespace zol;
using test::Damage;

namespace {

// Each value selects one branch of the switch in operationNamesTheTable and, with it, the way
// failure is observed.
enum class Operation { Transmission, PrintDenuncia, PrintRichiedenti, NewFiling, ConsistencyCheck };

} // namespace

Q_DECLARE_METATYPE(Operation)

// A table that could not be opened is named, with its reason, by the operation that needs it,
// instead of the operation failing further on with a text about something else.
class TestUnavailableTables : public QObject
{
    Q_OBJECT

private slots:
    void operationNamesTheTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind"); // a Damage::Kind, or -1 for a file removed
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("reason");
        // Each %1 is filled with the row's table name, so every expected reason is an exact text
        // compared character for character.
        const QString missing = QStringLiteral("il file %1.DAT non si trova nella cartella dei dati");
        const QString folder = QStringLiteral("al posto del file %1.DAT c'è una cartella");
        const QString text = QStringLiteral("il file %1.DAT è danneggiato e non è stato possibile ripararlo (il file "
                                            "non contiene una tabella leggibile)");
        QTest::newRow("transmission without MDPROF")
            << "MDPROF" << int(Damage::Folder) << Operation::Transmission << folder.arg(QLatin1String("MDPROF"));
        QTest::newRow("filing print without CATASTO")
            << "CATASTO" << int(Damage::TextFile) << Operation::PrintDenuncia << text.arg(QLatin1String("CATASTO"));
        QTest::newRow("applicants print without COMUNI")
            << "COMUNI" << int(Damage::Folder) << Operation::PrintRichiedenti << folder.arg(QLatin1String("COMUNI"));
        QTest::newRow("new filing without DENUNCE")
            << "DENUNCE" << int(Damage::TextFile) << Operation::NewFiling << text.arg(QLatin1String("DENUNCE"));
        QTest::newRow("codice fiscale check without RICHIEDENTI")
            << "RICHIEDENTI" << int(Damage::Empty) << Operation::ConsistencyCheck
            << QStringLiteral("il file RICHIEDENTI.DAT è danneggiato e non è stato possibile ripararlo (il file è "
                              "vuoto)");
        // Kind -1 deletes the file instead of damaging it, so the reason is the "missing" text
        // rather than a repair failure.
        QTest::newRow("transmission without PROFESSIONISTI")
            << "PROFESSIONISTI" << -1 << Operation::Transmission << missing.arg(QLatin1String("PROFESSIONISTI"));
    }
    void operationNamesTheTable()
    {
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(Operation, operation);
        QFETCH(QString, reason);
        test::TestFolder folder;
        const QString path = folder.dataPath() + table + QStringLiteral(".DAT");
        // QFile::remove returns false when the file is absent, so this row also fails if the fresh
        // folder lacks the table.
        if (kind < 0) {
            QVERIFY(QFile::remove(path));
        } else {
            Damage d;
            d.kind = Damage::Kind(kind);
            QString error;
            // applyDamage explains its own failure through error, which becomes the test's failure
            // text.
            QVERIFY2(test::applyDamage(path, d, &error), qPrintable(error));
        }
        test::ScriptedInteraction ui;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QCOMPARE(ui.messages.size(), 1); // named once at the start
        // Clearing the start-up notice leaves later checks with only what the operation itself
        // shows.
        ui.messages.clear();
        // For the first row this reads "La tabella MDPROF non è disponibile: al posto del file
        // MDPROF.DAT c'è una cartella".
        const QString expected = QStringLiteral("La tabella %1 non è disponibile: %2").arg(table, reason);
        switch (operation) {
        case Operation::Transmission:
            QVERIFY(!CreaFileTrasmissione(dm).written);
            // The transmission must stop before it creates its output folder, not just before
            // writing the file.
            QVERIFY(!QDir(folder.path() + QStringLiteral("Trasmissioni")).exists());
            break;
        case Operation::PrintDenuncia:
            QVERIFY(!PrintDenuncia(dm));
            break;
        case Operation::PrintRichiedenti:
            QVERIFY(!PrintRichiedenti(dm));
            break;
        case Operation::NewFiling:
            QVERIFY(!CreateDenuncia(dm, 2012));
            break;
        case Operation::ConsistencyCheck: {
            QString error;
            QVERIFY(!VerificaCodiciFiscali(dm, &error));
            QCOMPARE(error, expected); // the caller shows it
            QVERIFY(ui.messages.isEmpty());
            // The return skips the checks below, which expect a shown message.
            return;
        }
        }
        // Exactly one text is allowed, so a second, unrelated error shown after the notice would
        // also fail the row.
        QCOMPARE(ui.texts(), QStringList{expected});
        QVERIFY(ui.reports.isEmpty());
    }
};

QTEST_MAIN(TestUnavailableTables)
#include "tst_unavailabletables.moc"
