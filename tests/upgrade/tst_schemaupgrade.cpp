// The seven upgrade steps at start, on archives of the earliest layout: stamps, keys, columns,
// rows and ids kept, failures that leave the file as it was, and an archive newer than the program.
#include "LegacyFolder.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/Tdm.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UpgradeAtStart.h"

#include <QRegularExpression>
#include <QTest>

using namespace zol;
using zol::test::LegacyFolder;
using zol::test::ScriptedDialogs;
using zol::test::ScriptedInteraction;

namespace {

const QStringList kUpgraded = {"RICHIEDENTI", "PROFESSIONISTI", "IMPRESE", "MDPROF", "MDIMPR"};

QString keyOf(const QString& table)
{
    return Schema::table(table)->keyColumn;
}

// Registries and links with ids that are not a simple count (gaps, a high one).
bool fillRegistries(const LegacyFolder& f)
{
    return f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, PARTITA_IVA, DENOMINAZIONE, COMUNE) VALUES "
                             "(3, '01234567897', 'EDIL TRE', 'ROMA'), (7, '07654321001', 'EDIL SETTE', 'milano')") &&
           f.exec("RICHIEDENTI", "INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_COGNOME, "
                                 "PERS_CNASCITA) VALUES (5, 'P', 'ROSSI', 'ROMA'), (40, 'P', 'VERDI', 'TORINO')") &&
           f.exec("PROFESSIONISTI", "INSERT INTO PROFESSIONISTI (ID_PROFESSIONISTA, COGNOME, ALBO) VALUES "
                                    "(2, 'NERI', 2), (9, 'BLU', 4)") &&
           f.exec("MDPROF", "INSERT INTO MDPROF (ID_MDPROF, ID_RICHIESTA, ID_PROFESSIONISTA, QUALIFICA) VALUES "
                            "(11, 1, '2', '0'), (12, 2, '9', '1')") &&
           f.exec("MDIMPR", "INSERT INTO MDIMPR (ID_MDIMPR, ID_RICHIESTA, ID_IMPRESA, ID_COMUNE) VALUES "
                            "(21, 1, 3, 100), (25, 2, 7, 200)");
}

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // Every table of the earliest layout reaches the current one in one start: IMPRESE and
    // RICHIEDENTI through 1.1 to 2.0, the others to 2.0; rows and ids as they were; the key is
    // the id column, new ids follow the highest; the indexes of the current layout.
    void legacyArchiveReachesCurrentLayout()
    {
        LegacyFolder f;
        QVERIFY(f.isValid());
        QVERIFY(fillRegistries(f));
        QMap<QString, QList<QVariantList>> before;
        for (const QString& t : kUpgraded) {
            QCOMPARE(f.stamp(t), QStringLiteral("1.0"));
            QCOMPARE(f.primaryKey(t), QString());
            before[t] = f.rows(t, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t, keyOf(t)));
        }
        ScriptedInteraction ui;
        Tdm dm(f.path());
        auto dialogs = std::make_shared<ScriptedDialogs>();
        installUpgrade(dm, dialogs);
        dm.DataModuleCreate();
        QCOMPARE(ui.texts(), QStringList());
        for (const QString& t : kUpgraded) {
            QCOMPARE(f.stamp(t), QStringLiteral("2.0"));
            QCOMPARE(f.primaryKey(t), keyOf(t));
            // The columns of the current layout, in its order.
            QStringList expected;
            for (const ColumnDef& c : Schema::table(t)->columns)
                expected << c.name;
            QCOMPARE(f.columns(t), expected);
            QList<QVariantList> after = f.rows(t, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t, keyOf(t)));
            // The municipality ids came after the legacy columns: the old rows plus empty ones.
            if (t == QLatin1String("IMPRESE") || t == QLatin1String("RICHIEDENTI")) {
                for (QVariantList& r : after)
                    r = r.mid(0, before[t].first().size());
            }
            QCOMPARE(after, before[t]);
            QCOMPARE(f.scalar(t, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        QCOMPARE(f.rows("MDPROF", "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
                 (QList<QVariantList>{{QStringLiteral("IDX_RICHIESTA")}}));
        // A new company takes the number after the highest, through the program's own view.
        dm.ttIMPRESE.append();
        dm.ttIMPRESE.setValue("DENOMINAZIONE", "NUOVA");
        QVERIFY2(dm.ttIMPRESE.post(), qPrintable(dm.ttIMPRESE.errorString()));
        QCOMPARE(dm.ttIMPRESE.integer("ID_IMPRESA"), 8);
        QVERIFY(dm.ttIMPRESE.locate("ID_IMPRESA", 3));
        QCOMPARE(dm.ttIMPRESE.text("DENOMINAZIONE"), QStringLiteral("EDIL TRE"));
    }

    // Each step's condition, from the stamp its table has at start to the one it ends with; a
    // table that no step concerns keeps its file byte for byte.
    void stepConditions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("after");
        QTest::newRow("IMPRESE 1.0 through 1.1 to 2.0") << "IMPRESE" << 1 << 0 << "2.0";
        QTest::newRow("IMPRESE 1.1") << "IMPRESE" << 1 << 1 << "2.0";
        QTest::newRow("RICHIEDENTI 1.0") << "RICHIEDENTI" << 1 << 0 << "2.0";
        QTest::newRow("RICHIEDENTI 1.7, any minor") << "RICHIEDENTI" << 1 << 7 << "2.0";
        QTest::newRow("PROFESSIONISTI 1.2") << "PROFESSIONISTI" << 1 << 2 << "2.0";
        QTest::newRow("MDPROF 1.0") << "MDPROF" << 1 << 0 << "2.0";
        QTest::newRow("MDIMPR 1.0") << "MDIMPR" << 1 << 0 << "2.0";
        QTest::newRow("IMPRESE at 2.0 left alone") << "IMPRESE" << 2 << 0 << "2.0";
        QTest::newRow("MDPROF at 2.0 left alone") << "MDPROF" << 2 << 0 << "2.0";
        QTest::newRow("RICHIEDENTI at 2.3 left alone") << "RICHIEDENTI" << 2 << 3 << "2.3";
    }
    void stepConditions()
    {
        QFETCH(QString, table);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, after);
        LegacyFolder f;
        QVERIFY(fillRegistries(f));
        // The stamp is set on the legacy table; at 1.1 and beyond, the columns of 1.1 are there.
        if (major > 1 || minor > 0) {
            for (const UpgradeStep& s : upgradeSteps())
                if (s.table == table && !s.primaryKey) {
                    bool ran = false;
                    QString why;
                    QVERIFY2(runUpgradeStep(f.file(table), s, &ran, &why), qPrintable(why));
                    QVERIFY(ran);
                }
        }
        QVERIFY(f.setStamp(table, major, minor));
        const QByteArray bytes = f.bytes(table);
        ScriptedInteraction ui;
        Tdm dm(f.path());
        UpgradeSchema(dm);
        QCOMPARE(f.stamp(table), after);
        if (major >= 2) {
            QCOMPARE(f.bytes(table), bytes);
            QCOMPARE(f.primaryKey(table), QString());
        } else {
            QCOMPARE(f.primaryKey(table), keyOf(table));
        }
        for (const QString c : {"ID_COMUNE", "ID_COMUNE_AZ"})
            if (Schema::table(table)->column(c))
                QVERIFY2(f.columns(table).contains(c), qPrintable(c));
        QVERIFY(ui.messages.isEmpty());
    }

    // Ids given twice or missing cannot become a key: the step fails, the file stays byte for
    // byte as it was, the log names the table and the ids, and the next start tries again.
    void duplicateAndMissingIdsFailAndRetry_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("logged");
        QTest::newRow("an id twice") << "(1, 'A'), (2, 'B'), (2, 'C'), (5, 'D'), (5, 'E'), (5, 'F')"
                                     << "numeri ID_IMPRESA ripetuti: 2 (2 righe), 5 (3 righe)";
        QTest::newRow("an id missing") << "(1, 'A'), (NULL, 'B'), ('', 'C')"
                                       << "2 righe senza un numero valido in ID_IMPRESA (righe 2, 3)";
    }
    void duplicateAndMissingIdsFailAndRetry()
    {
        QFETCH(QString, rows);
        QFETCH(QString, logged);
        LegacyFolder f;
        bool ran = false;
        QString why;
        QVERIFY(runUpgradeStep(f.file("IMPRESE"), upgradeSteps().at(0), &ran, &why));
        QCOMPARE(f.stamp("IMPRESE"), QStringLiteral("1.1"));
        QVERIFY(f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, DENOMINAZIONE) VALUES " + rows));
        const QByteArray bytes = f.bytes("IMPRESE");

        ScriptedInteraction ui;
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tabella IMPRESE .*passo 5.*") +
                                                                  QRegularExpression::escape(logged)));
            Tdm dm(f.path());
            UpgradeSchema(dm);
        }
        QCOMPARE(f.bytes("IMPRESE"), bytes);
        QCOMPARE(f.stamp("IMPRESE"), QStringLiteral("1.1"));
        QVERIFY(ui.messages.isEmpty()); // nothing shown: the step is the office's IT staff's business

        // Mended by hand: the next start adds the key.
        QVERIFY(f.exec("IMPRESE", "UPDATE IMPRESE SET ID_IMPRESA = 100 + rowid WHERE rowid > 1"));
        Tdm dm(f.path());
        UpgradeSchema(dm);
        QCOMPARE(f.stamp("IMPRESE"), QStringLiteral("2.0"));
        QCOMPARE(f.primaryKey("IMPRESE"), QStringLiteral("ID_IMPRESA"));
        QCOMPARE(f.scalar("IMPRESE", "SELECT group_concat(DENOMINAZIONE, '') FROM IMPRESE").toString().size(),
                 rows.count(QLatin1Char('(')));
    }

    // A step whose first part failed (IMPRESE never got ID_COMUNE) does not leave the table at
    // 2.0 without it: the rebuild brings the column of the current layout.
    void keyStepBringsMissingColumns()
    {
        LegacyFolder f;
        QVERIFY(fillRegistries(f));
        QVERIFY(f.setStamp("IMPRESE", 1, 4)); // step 1 does not run on 1.4
        Tdm dm(f.path());
        UpgradeSchema(dm);
        QCOMPARE(f.stamp("IMPRESE"), QStringLiteral("2.0"));
        QVERIFY(f.columns("IMPRESE").contains("ID_COMUNE"));
        QCOMPARE(f.scalar("IMPRESE", "SELECT count(*) FROM IMPRESE WHERE ID_COMUNE IS NULL").toInt(), 2);
    }

    // A table of a layout newer than the program: nothing is touched, no step, no migration; the
    // user is told, and the start ends before any table is opened.
    void newerArchiveRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::newRow("MDIMPR 3.0") << "MDIMPR" << 3 << 0;
        QTest::newRow("DENUNCE 2.1") << "DENUNCE" << 2 << 1;
        QTest::newRow("COMUNI 2.0") << "COMUNI" << 2 << 0;
    }
    void newerArchiveRefused()
    {
        QFETCH(QString, table);
        QFETCH(int, major);
        QFETCH(int, minor);
        LegacyFolder f;
        QVERIFY(fillRegistries(f));
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(1, 1, {{"ID_IMPRESA", 3}, {"COMUNE_IMPRESA", "ROMA"}}));
        QVERIFY(f.setStamp(table, major, minor));
        QMap<QString, QByteArray> before;
        for (const TableDef& t : Schema::tables())
            before[t.name] = f.bytes(t.name);
        ScriptedInteraction ui;
        Tdm dm(f.path());
        auto dialogs = std::make_shared<ScriptedDialogs>();
        installUpgrade(dm, dialogs);
        dm.DataModuleCreate();
        const QString expected = QStringLiteral("L'archivio è stato creato da una versione più recente del programma "
                                                "(tabella %1, versione %2.%3): aggiornare il programma.")
                                     .arg(table)
                                     .arg(major)
                                     .arg(minor);
        QCOMPARE(ui.texts(), QStringList{expected});
        QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);
        QVERIFY(dm.startRefused());
        QCOMPARE(dm.startError(), expected);
        QCOMPARE(dialogs->notices, 0);
        for (Table* t : dm.views())
            QVERIFY(!t->isActive());
        for (const TableDef& t : Schema::tables())
            QVERIFY2(f.bytes(t.name) == before[t.name], qPrintable(t.name));
    }

    // An archive at the current layout runs nothing and shows nothing.
    void currentArchiveRunsNothing()
    {
        test::TestFolder folder;
        QMap<QString, QByteArray> before;
        for (const TableDef& t : Schema::tables()) {
            QFile file(folder.dataPath() + t.fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            before[t.name] = file.readAll();
        }
        ScriptedInteraction ui;
        Tdm dm(folder.path());
        auto dialogs = std::make_shared<ScriptedDialogs>();
        installUpgrade(dm, dialogs);
        dm.DataModuleCreate();
        QVERIFY(dm.startError().isEmpty());
        QCOMPARE(dialogs->notices, 0);
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(ui.progressCaptions.isEmpty());
        QVERIFY(dm.ttDENUNCE.isActive());
        dm.DataModuleDestroy();
        for (const TableDef& t : Schema::tables()) {
            QFile file(folder.dataPath() + t.fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == before[t.name], qPrintable(t.name));
        }
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
