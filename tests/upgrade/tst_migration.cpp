// The migration of requests of the oldest layout at start: what lands in the detail tables, the
// municipality names resolved (asking once, the same-named ones always), the notice, the progress,
// a failure rolled back whole and run again.
#include "LegacyFolder.h"
#include "ScriptedInteraction.h"

#include "archive/Tdm.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UpgradeAtStart.h"

#include <QTest>

using namespace zol;
using zol::test::LegacyFolder;
using zol::test::ScriptedDialogs;
using zol::test::ScriptedInteraction;

namespace {

struct Started
{
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<Tdm> dm;
};

// A start of the program on the folder, with the migration's windows answered by dialogs.
void start(const LegacyFolder& f, Started& s)
{
    s.dm = std::make_unique<Tdm>(f.path());
    installUpgrade(*s.dm, s.dialogs);
    s.dm->DataModuleCreate();
}

QList<QVariantList> catasto(const LegacyFolder& f)
{
    return f.rows("CATASTO", "SELECT ID_RICHIESTA, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PARTICELLA, "
                             "TIPO_PARTICELLA, SUBALTERNO FROM CATASTO ORDER BY ID_CATASTO");
}

} // namespace

class TestMigration : public QObject
{
    Q_OBJECT

private slots:
    // No filing at all: the notice, nothing carried, DENUNCE at 1.1, the tables open.
    void archiveWithoutFilings()
    {
        LegacyFolder f;
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        QCOMPARE(s.dialogs->notices, 1);
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
        for (const QString t : {"BENEFICIARI", "CATASTO", "MDPROF", "MDIMPR"})
            QCOMPARE(f.scalar(t, QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0);
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(s.dm->ttDENUNCE.isActive() && s.dm->ttCOMUNI.isActive());
        QCOMPARE(ui.busyDepth(), 0);
        // The next start shows nothing more.
        s = Started();
        start(f, s);
        QCOMPARE(s.dialogs->notices, 0);
    }

    // What each legacy request yields in the four detail tables.
    void carriedColumns_data()
    {
        QTest::addColumn<QVariantMap>("legacy");
        QTest::addColumn<QVariantList>("catasto"); // TIPO_UNITA .. SUBALTERNO
        QTest::addColumn<QVariantList>("beneficiario"); // QUALIFICA, ID_RICHIEDENTE; empty: none
        QTest::addColumn<QVariantList>("professionista"); // ID_PROFESSIONISTA, QUALIFICA; empty: none
        QTest::addColumn<QVariantList>("impresa"); // ID_IMPRESA, ID_COMUNE (ROMA's id: -1); empty: none
        const QVariant null;
        QTest::newRow("everything") << QVariantMap{{"ID_RICHIEDENTE", 5},
                                                   {"QUALIFICA_RICHIEDENTE", "2"},
                                                   {"TIPO_UNITA", "F"},
                                                   {"SEZIONE", "B"},
                                                   {"FOGLIO", 12},
                                                   {"PARTICELLA", 345},
                                                   {"ESTENSIONE_PARTICELLA", 7},
                                                   {"TIPO_PARTICELLA", "E"},
                                                   {"SUBALTERNO", 3},
                                                   {"ID_PROFESSIONISTA", 42},
                                                   {"QUALIFICA_PROFESSIONISTA", "1"},
                                                   {"ID_IMPRESA", 9},
                                                   {"COMUNE_IMPRESA", "ROMA"},
                                                   {"PROV_IMPRESA", "RM"}}
                                   << QVariantList{"F", "B", "12", "345", "7", "E", "3"}
                                   << QVariantList{"2", 5} << QVariantList{"42", "1"} << QVariantList{9, -1};
        QTest::newRow("empty cadastral columns") << QVariantMap{{"ID_RICHIEDENTE", 5}}
                                                 << QVariantList{null, null, null, null, null, null, null}
                                                 << QVariantList{null, 5} << QVariantList{} << QVariantList{};
        QTest::newRow("zeros are empty") << QVariantMap{{"FOGLIO", 0}, {"PARTICELLA", 0}, {"ESTENSIONE_PARTICELLA", 0},
                                                        {"SUBALTERNO", 0}, {"TIPO_UNITA", "T"}}
                                         << QVariantList{"T", null, null, null, null, null, null} << QVariantList{}
                                         << QVariantList{} << QVariantList{};
        QTest::newRow("ids 0 give no rows") << QVariantMap{{"ID_RICHIEDENTE", 0}, {"ID_PROFESSIONISTA", 0},
                                                           {"ID_IMPRESA", 0}, {"COMUNE_IMPRESA", "ROMA"},
                                                           {"FOGLIO", 12}}
                                            << QVariantList{null, null, "12", null, null, null, null}
                                            << QVariantList{} << QVariantList{} << QVariantList{};
        QTest::newRow("a company whose municipality was never typed")
            << QVariantMap{{"ID_IMPRESA", 4}, {"COMUNE_IMPRESA", "   "}}
            << QVariantList{null, null, null, null, null, null, null} << QVariantList{} << QVariantList{}
            << QVariantList{4, 0};
    }
    void carriedColumns()
    {
        QFETCH(QVariantMap, legacy);
        QFETCH(QVariantList, catasto);
        QFETCH(QVariantList, beneficiario);
        QFETCH(QVariantList, professionista);
        QFETCH(QVariantList, impresa);
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(10, 1, legacy));
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        QCOMPARE(s.dialogs->asked, QStringList()); // every name here needs no question
        QVERIFY(ui.messages.isEmpty());
        catasto.prepend(10);
        QCOMPARE(::catasto(f), QList<QVariantList>{catasto});
        const auto expectRows = [&](const QString& table, const QString& cols, QVariantList expected) {
            QList<QVariantList> want;
            if (!expected.isEmpty()) {
                expected.prepend(10);
                want << expected;
            }
            QCOMPARE(f.rows(table, QStringLiteral("SELECT ID_RICHIESTA, %1 FROM %2").arg(cols, table)), want);
        };
        expectRows("BENEFICIARI", "QUALIFICA, ID_RICHIEDENTE", beneficiario);
        expectRows("MDPROF", "ID_PROFESSIONISTA, QUALIFICA", professionista);
        if (!impresa.isEmpty() && impresa.at(1) == -1)
            impresa[1] = f.comuneId("ROMA");
        expectRows("MDIMPR", "ID_IMPRESA, ID_COMUNE", impresa);
        QCOMPARE(f.scalar("RICHIESTE", "SELECT PADRE FROM RICHIESTE").toInt(), 9999);
        // The legacy columns stay as they were.
        for (auto it = legacy.cbegin(); it != legacy.cend(); ++it)
            QCOMPARE(f.scalar("RICHIESTE", QStringLiteral("SELECT %1 FROM RICHIESTE").arg(it.key())).toString(),
                     it.value().toString());
        // The program's own views show the carried rows under their request.
        Tdm& dm = *s.dm;
        QVERIFY(dm.ttDENUNCE.first());
        QCOMPARE(dm.ttRICHIESTE.integer("ID_RICHIESTA"), 10);
        QCOMPARE(dm.ttCATASTO.rowCount(), 1);
    }

    // Municipality names typed in the registries and on the requests: a name borne by one
    // municipality in any letter case needs no question, a misspelt one is asked once whatever its
    // letter case, a blank one is 0, and a name that two municipalities bear is always asked,
    // with both offered.
    void municipalityNames()
    {
        LegacyFolder f;
        const qlonglong roma = f.comuneId("ROMA"), milano = f.comuneId("MILANO"), torino = f.comuneId("TORINO");
        const qlonglong samoneTO = f.comuneId("SAMONE", "TO");
        QVERIFY(roma && milano && torino && samoneTO && f.comuneId("SAMONE", "TN"));
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(1, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "Milano"}}));
        QVERIFY(f.addRequest(2, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "TORRINO"}}));
        QVERIFY(f.addRequest(3, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "torrino"}}));
        QVERIFY(f.addRequest(4, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "SAMONE"}}));
        QVERIFY(f.exec("RICHIEDENTI",
                       "INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, TIPO_RICHIEDENTE, PERS_CNASCITA, AZ_COMUNE) VALUES "
                       "(1, 'P', 'roma', NULL), (2, 'P', '  ', ''), (3, 'A', NULL, 'Torrino'), (4, 'P', ' MILANO ', NULL)"));
        QVERIFY(f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, DENOMINAZIONE, COMUNE) VALUES "
                                  "(1, 'EDIL', 'SAMONE'), (2, 'EDIL DUE', 'ROMA')"));
        ScriptedInteraction ui;
        Started s;
        s.dialogs->choiceByName = {{"TORRINO", torino}, {"SAMONE", samoneTO}};
        start(f, s);
        QCOMPARE(s.dialogs->asked, (QStringList{"TORRINO", "SAMONE: SAMONE TN, SAMONE TO"}));
        QCOMPARE(f.rows("MDIMPR", "SELECT ID_RICHIESTA, ID_COMUNE FROM MDIMPR ORDER BY ID_RICHIESTA"),
                 (QList<QVariantList>{{1, milano}, {2, torino}, {3, torino}, {4, samoneTO}}));
        QCOMPARE(f.rows("RICHIEDENTI", "SELECT ID_RICHIEDENTE, ID_COMUNE, ID_COMUNE_AZ FROM RICHIEDENTI"),
                 (QList<QVariantList>{{1, roma, QVariant()}, {2, QVariant(), QVariant()}, {3, QVariant(), torino},
                                      {4, milano, QVariant()}}));
        QCOMPARE(f.rows("IMPRESE", "SELECT ID_IMPRESA, ID_COMUNE FROM IMPRESE"),
                 (QList<QVariantList>{{1, samoneTO}, {2, roma}}));
        QVERIFY(ui.messages.isEmpty());
    }

    // A municipality id already set is kept; only the missing ones (empty, 0 or less) are filled.
    void registryIdsAlreadySetAreKept()
    {
        LegacyFolder f;
        QVERIFY(f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, COMUNE) VALUES (1, 'ROMA'), (2, 'ROMA'), (3, 'ROMA')"));
        Tdm first(f.path());
        UpgradeSchema(first); // IMPRESE gets its ID_COMUNE column
        QVERIFY(f.exec("IMPRESE", "UPDATE IMPRESE SET ID_COMUNE = CASE ID_IMPRESA WHEN 1 THEN 77 WHEN 2 THEN 0 "
                                  "ELSE -1 END"));
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        const qlonglong roma = f.comuneId("ROMA");
        QCOMPARE(f.rows("IMPRESE", "SELECT ID_COMUNE FROM IMPRESE ORDER BY ID_IMPRESA"),
                 (QList<QVariantList>{{77}, {roma}, {roma}}));
    }

    // A request already carried (PADRE 9999) is skipped; requests are walked filing by filing.
    void carriedRequestsAreSkipped()
    {
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addFiling(2, 2008));
        QVERIFY(f.addRequest(1, 2, {{"FOGLIO", 1}}));
        QVERIFY(f.addRequest(2, 1, {{"FOGLIO", 2}, {"PADRE", 9999}}));
        QVERIFY(f.addRequest(3, 1, {{"FOGLIO", 3}}));
        QVERIFY(f.addRequest(4, 7, {{"FOGLIO", 4}})); // of no filing
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        QCOMPARE(f.rows("CATASTO", "SELECT ID_RICHIESTA, FOGLIO FROM CATASTO ORDER BY ID_CATASTO"),
                 (QList<QVariantList>{{3, "3"}, {1, "1"}}));
        QCOMPARE(f.rows("RICHIESTE", "SELECT ID_RICHIESTA, PADRE FROM RICHIESTE ORDER BY ID_RICHIESTA"),
                 (QList<QVariantList>{{1, 9999}, {2, 9999}, {3, 9999}, {4, 0}}));
        // The progress window counted the requests.
        QCOMPARE(ui.progressCaptions, QStringList{MigrationText::kProgressCaption});
        QVERIFY(ui.progressLabels.contains(QStringLiteral("Richieste aggiornate: 2 di 2")));
        QVERIFY(!ui.progressOpen());
    }

    // A failure in the middle: the message with its reason, everything rolled back (not one
    // detail row, PADRE as it was, DENUNCE at 1.0), and the next start does it all.
    void failureRolledBackAndRunAgain()
    {
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(f.addRequest(i, 1, {{"ID_RICHIEDENTE", i}, {"FOGLIO", i}, {"ID_IMPRESA", 1},
                                        {"COMUNE_IMPRESA", "ROMA"}}));
        QVERIFY(f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, COMUNE) VALUES (1, 'ROMA')"));
        // The cadastral table refuses the unit of the third request.
        QVERIFY(f.exec("CATASTO", "CREATE TRIGGER rifiuta BEFORE INSERT ON CATASTO WHEN NEW.ID_RICHIESTA = 3 "
                                  "BEGIN SELECT RAISE(ABORT, 'unità rifiutata'); END"));
        {
            ScriptedInteraction ui;
            Started s;
            start(f, s);
            QCOMPARE(s.dialogs->notices, 1);
            QCOMPARE(ui.texts(), QStringList{"Si è avuto un problema in fase di aggiornamento. L'operazione è stata "
                                             "annullata\nScrittura in CATASTO.DAT non riuscita: unità rifiutata"});
            QCOMPARE(ui.messages.first().icon, Interaction::Icon::Error);
            QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.0"));
            for (const QString t : {"BENEFICIARI", "CATASTO", "MDPROF", "MDIMPR"})
                QCOMPARE(f.scalar(t, QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0);
            QCOMPARE(f.scalar("RICHIESTE", "SELECT count(*) FROM RICHIESTE WHERE PADRE = 0").toInt(), 3);
            QCOMPARE(f.scalar("IMPRESE", "SELECT count(*) FROM IMPRESE WHERE ID_COMUNE IS NULL").toInt(), 1);
            // The start goes on and opens the tables.
            QVERIFY(s.dm->ttRICHIESTE.isActive());
            QCOMPARE(ui.busyDepth(), 0);
        }
        QVERIFY(f.exec("CATASTO", "DROP TRIGGER rifiuta"));
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        QCOMPARE(s.dialogs->notices, 1);
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
        QCOMPARE(f.scalar("CATASTO", "SELECT group_concat(FOGLIO, ',') FROM CATASTO").toString(), QStringLiteral("1,2,3"));
        QCOMPARE(f.scalar("BENEFICIARI", "SELECT count(*) FROM BENEFICIARI").toInt(), 3);
        QCOMPARE(f.scalar("MDIMPR", "SELECT count(*) FROM MDIMPR").toInt(), 3);
    }

    // A migration whose stamp could not be set runs again at the next start: the requests carried
    // are not carried twice, and nothing already resolved is asked again.
    void stampLostRunsAgainWithoutDoubling()
    {
        LegacyFolder f;
        QVERIFY(f.addFiling(1, 2007));
        QVERIFY(f.addRequest(1, 1, {{"ID_IMPRESA", 1}, {"COMUNE_IMPRESA", "TORRINO"}}));
        QVERIFY(f.exec("IMPRESE", "INSERT INTO IMPRESE (ID_IMPRESA, COMUNE) VALUES (1, 'TORRINO')"));
        {
            ScriptedInteraction ui;
            Started s;
            s.dialogs->choiceByName = {{"TORRINO", f.comuneId("TORINO")}};
            start(f, s);
            QCOMPARE(s.dialogs->asked, QStringList{"TORRINO"});
        }
        QVERIFY(f.setStamp("DENUNCE", 1, 0));
        ScriptedInteraction ui;
        Started s;
        start(f, s);
        QCOMPARE(s.dialogs->notices, 1);
        QCOMPARE(s.dialogs->asked, QStringList());
        QCOMPARE(f.scalar("MDIMPR", "SELECT count(*) FROM MDIMPR").toInt(), 1);
        QCOMPARE(f.scalar("CATASTO", "SELECT count(*) FROM CATASTO").toInt(), 1);
        QCOMPARE(f.stamp("DENUNCE"), QStringLiteral("1.1"));
    }

    // MarkMigrationDone changes only a stamp of exactly 1.0.
    void markMigrationDone_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("after");
        QTest::newRow("1.0") << 1 << 0 << "1.1";
        QTest::newRow("1.1") << 1 << 1 << "1.1";
        QTest::newRow("1.2") << 1 << 2 << "1.2";
    }
    void markMigrationDone()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, after);
        LegacyFolder f;
        QVERIFY(f.setStamp("DENUNCE", major, minor));
        Tdm dm(f.path());
        MarkMigrationDone(dm);
        QCOMPARE(f.stamp("DENUNCE"), after);
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
