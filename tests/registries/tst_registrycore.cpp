// The rules of the registries without windows: the deletion guards with their counts, the search
// of "Ricerca in anagrafica" and the selection lists, the editors' checks.

#include "RegistryFixture.h"
#include "support/ScriptedInteraction.h"

#include "archive/Connection.h"
#include "archive/Query.h"
#include "registries/RegistryChecks.h"
#include "registries/RegistryGuards.h"
#include "registries/RegistryListModel.h"
#include "registries/RegistryLists.h"
#include "registries/RegistrySearch.h"

#include <QTest>

using namespace zol;
using zol::test::RegistryArchive;
using zol::test::ScriptedInteraction;

namespace {

const QString kCf = QStringLiteral("RSSMRA80A01H501U"); // a valid codice fiscale

// Collects one field of every row, as text and in the dataset's current order, so a whole result
// column can be compared with an expected list.
QStringList column(Dataset& ds, const QString& field)
{
    QStringList out;
    for (int i = 0; i < ds.rowCount(); ++i)
        out << ds.valueAt(i, field).toString();
    return out;
}

// The same for a list model, by column index, so it reads the cells the way the selection window
// asks for them.
QStringList column(const RegistryListModel& m, int c)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.valueAt(i, c).toString();
    return out;
}

// Builds a list model the way the selection window does from a definition, sorted ascending by the
// definition's sort field. Nothing is read until reload(). The parent owns the model, so each test
// passes a stack QObject that frees it at the end.
RegistryListModel* listOf(Tdm& dm, const RegistryLists::Definition& d, QObject* parent)
{
    auto* m = new RegistryListModel(dm, d.table, d.key, d.columns, parent);
    m->setOrder(m->columnOf(d.sortField), Qt::AscendingOrder);
    return m;
}

} // namespace

// Runs without windows (QTEST_GUILESS_MAIN). Each slot builds its own RegistryArchive, so no test
// sees another test's rows.
class TestRegistryCore : public QObject
{
    Q_OBJECT
private slots:
    void guardRefusesEntryInUse_data();
    void guardRefusesEntryInUse();
    void guardDeletesUnusedEntry_data();
    void guardDeletesUnusedEntry();
    void guardAnsweredNoDeletesNothing();
    void guardOnEmptyRegistryAsksNothing();
    void guardWithLockedArchiveKeepsTheRow();
    void guardIndexesOnNewAndOlderArchives();
    void search_data();
    void search();
    void searchWithoutKindOrCriteria();
    void searchTextIsBoundNeverInTheStatement();
    void selectionLists();
    void listOrderIsTheViewsOrder_data();
    void listOrderIsTheViewsOrder();
    void listReadsOnlyTheRowsShown();
    void listWithBadStoredValues();
    void checks_data();
    void checks();
};

// Each guard refuses an entry that a request or a link uses, with its own two lines.
void TestRegistryCore::guardRefusesEntryInUse_data()
{
    // "R", "P" or "I" picks the delete function and the view; "use" is an insert that links the
    // entry, with its id bound at the ?; "refusal" is the second message expected.
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("applicant of a request") << "R" << "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE) VALUES (1, ?)"
                                            << RegistryTexts::kRichiedenteInUse;
    QTest::newRow("beneficiary only") << "R" << "INSERT INTO BENEFICIARI (ID_RICHIESTA, ID_RICHIEDENTE) VALUES (1, ?)"
                                      << RegistryTexts::kRichiedenteInUse;
    // The link column is given the id as text here, so the guard must count the entry in use even
    // though the stored value is not a number.
    QTest::newRow("professional in MDPROF (id as text)")
        << "P" << "INSERT INTO MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA) VALUES (1, CAST(? AS TEXT))"
        << RegistryTexts::kProfessionistaInUse;
    QTest::newRow("company in MDIMPR") << "I" << "INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA) VALUES (1, ?)"
                                       << RegistryTexts::kImpresaInUse;
}

void TestRegistryCore::guardRefusesEntryInUse()
{
    QFETCH(QString, registry);
    QFETCH(QString, use);
    QFETCH(QString, refusal);
    RegistryArchive a;
    ScriptedInteraction user;
    // A second entry of each registry first, so that the one in use is not id 1 alone.
    a.person(QStringLiteral("BIANCHI"), QStringLiteral("ANNA"));
    a.professional(QStringLiteral("NERI"), QStringLiteral("UGO"), kCf);
    a.company(QStringLiteral("ALFA SRL"), QStringLiteral("01234567890"));
    qlonglong id = 0;
    Table* view = nullptr;
    if (registry == QLatin1String("R")) {
        id = a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
        view = &a.dm.ttRICHIEDENTI;
    } else if (registry == QLatin1String("P")) {
        id = a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), kCf);
        view = &a.dm.ttPROFESSIONISTI;
    } else {
        id = a.company(QStringLiteral("BETA SPA"), QStringLiteral("09876543210"));
        view = &a.dm.ttIMPRESE;
    }
    // The link is written before the refresh, so both the view and the guard's count see it.
    QVERIFY(a.exec(use, {id}));
    a.refresh();
    QVERIFY(view->last());
    // Yes to the confirmation makes the guard go on and count the uses; the refusal comes only
    // after that.
    user.answer(Interaction::Yes);
    // Each delete function returns true once the user has confirmed, even when a use then stops
    // the deletion, as here, where the row stays.
    const bool confirmed = registry == QLatin1String("R")   ? DeleteRichiedente(a.dm, id)
                           : registry == QLatin1String("P") ? DeleteProfessionista(a.dm, id)
                                                            : DeleteImpresa(a.dm, id);
    QVERIFY(confirmed);
    // The messages come in a fixed order, first the confirmation and then the refusal, and the
    // refusal names the registry's own use.
    QCOMPARE(user.texts(), QStringList({RegistryTexts::kConfirmDelete, refusal}));
    QCOMPARE(user.messages.at(0).title, QStringLiteral("Avviso"));
    // The confirmation starts on No, so pressing Enter by reflex deletes nothing.
    QCOMPARE(user.messages.at(0).defaultButton, int(Interaction::No));
    QCOMPARE(user.messages.at(1).title, QStringLiteral("Avviso"));
    // Two rows stay: the extra entry added first and the refused one, both in the view and in the
    // table file.
    QCOMPARE(view->rowCount(), 2);
    // The table name is taken from the view, so the same count works for all three registries.
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(view->tableName())), 2);
}

void TestRegistryCore::guardDeletesUnusedEntry_data()
{
    QTest::addColumn<QString>("registry");
    QTest::newRow("applicant") << "R";
    QTest::newRow("professional") << "P";
    QTest::newRow("company") << "I";
}

// An entry nothing uses goes, even when another entry's id is used as text elsewhere ("12" is
// not "1").
void TestRegistryCore::guardDeletesUnusedEntry()
{
    QFETCH(QString, registry);
    RegistryArchive a;
    ScriptedInteraction user;
    qlonglong id = 0;
    Table* view = nullptr;
    if (registry == QLatin1String("R")) {
        id = a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
        // The only entry here is not id 12, so this link points at no entry. The guard must
        // compare whole ids, not text that merely starts the same.
        a.exec(QStringLiteral("INSERT INTO BENEFICIARI (ID_RICHIESTA, ID_RICHIEDENTE) VALUES (1, 12)"));
        view = &a.dm.ttRICHIEDENTI;
    } else if (registry == QLatin1String("P")) {
        id = a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), kCf);
        // The professionals' link column holds the id as text, so this row gives the '12' against
        // 1 case in text form.
        a.exec(QStringLiteral("INSERT INTO MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA) VALUES (1, '12')"));
        view = &a.dm.ttPROFESSIONISTI;
    } else {
        id = a.company(QStringLiteral("BETA SPA"), QStringLiteral("09876543210"));
        a.exec(QStringLiteral("INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA) VALUES (1, 12)"));
        view = &a.dm.ttIMPRESE;
    }
    a.refresh();
    QVERIFY(view->first());
    user.answer(Interaction::Yes);
    const bool confirmed = registry == QLatin1String("R")   ? DeleteRichiedente(a.dm, id)
                           : registry == QLatin1String("P") ? DeleteProfessionista(a.dm, id)
                                                            : DeleteImpresa(a.dm, id);
    QVERIFY(confirmed);
    // A single message, the confirmation: no use was found, so nothing was refused.
    QCOMPARE(user.texts(), QStringList{RegistryTexts::kConfirmDelete});
    // The view is empty too, so the guard removes the row from the view as well as from the file.
    QCOMPARE(view->rowCount(), 0);
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(view->tableName())), 0);
}

void TestRegistryCore::guardAnsweredNoDeletesNothing()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong id = a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    a.refresh();
    user.answer(Interaction::No);
    // No returns false and deletes nothing; only the confirmation was shown.
    QVERIFY(!DeleteRichiedente(a.dm, id));
    QCOMPARE(user.texts(), QStringList{RegistryTexts::kConfirmDelete});
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")), 1);
}

void TestRegistryCore::guardOnEmptyRegistryAsksNothing()
{
    RegistryArchive a;
    ScriptedInteraction user;
    // On an empty registry each guard returns false without asking anything, not even the
    // confirmation.
    QVERIFY(!DeleteImpresa(a.dm, 1));
    QVERIFY(!DeleteProfessionista(a.dm, 1));
    QVERIFY(!DeleteRichiedente(a.dm, 1));
    QVERIFY(user.messages.isEmpty());
    // Nor on an entry deleted meanwhile by someone else, while the registry holds others.
    const qlonglong kept = a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const qlonglong gone = a.person(QStringLiteral("BIANCHI"), QStringLiteral("ANNA"));
    a.refresh();
    // The row goes from the file after the refresh, so the view still lists it while the guard
    // looks it up.
    QVERIFY(a.exec(QStringLiteral("DELETE FROM RICHIEDENTI WHERE ID_RICHIEDENTE = ?"), {gone}));
    // The guard finds no row for the id and gives up quietly, with no confirmation and no refusal.
    QVERIFY(!DeleteRichiedente(a.dm, gone));
    QVERIFY(user.messages.isEmpty());
    // The other entry is untouched, so the guard deleted nothing by mistake.
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI WHERE ID_RICHIEDENTE = ?"), {kept}), 1);
}

// Another program holds the table file: the deletion is refused by the archive, the user is told,
// and the row stays in the view and in the file.
void TestRegistryCore::guardWithLockedArchiveKeepsTheRow()
{
    if (test::TestFolder::serverArchive())
        QSKIP("another program locking a table file happens only to the embedded archive");
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong id = a.company(QStringLiteral("BETA SPA"), QStringLiteral("09876543210"));
    a.refresh();
    QVERIFY(a.dm.ttIMPRESE.first());
    // A second connection on the IMPRESE table file. BEGIN EXCLUSIVE holds the file's lock until
    // the ROLLBACK below, so the guard's delete is refused by the engine.
    Connection other;
    QVERIFY(other.open(a.dm.tableFilePath(QStringLiteral("IMPRESE"))));
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    user.answer(Interaction::Yes);
    // True because the user confirmed; the failure shows up only in the second message.
    QVERIFY(DeleteImpresa(a.dm, id));
    QCOMPARE(user.messages.size(), 2);
    // The error starts with a fixed line naming the table, then a line break and the engine's
    // reason. The whole text is printed if the check fails.
    QVERIFY2(user.messages.at(1).text.startsWith(
                 QStringLiteral("Impossibile eliminare la voce selezionata dalla tabella IMPRESE:\n")),
             qPrintable(user.messages.at(1).text));
    QCOMPARE(user.messages.at(1).icon, Interaction::Icon::Error);
    // The view keeps the row and stays on the same entry after the failed delete.
    QCOMPARE(a.dm.ttIMPRESE.rowCount(), 1);
    QCOMPARE(a.dm.ttIMPRESE.integer(QStringLiteral("ID_IMPRESA")), id);
    // The lock is released before counting; while it is held the file cannot be read either.
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE")), 1);
}

// A new installation has the indexes the guards count by; an archive made before them gets them
// when it is opened, and its rows stay as they were.
void TestRegistryCore::guardIndexesOnNewAndOlderArchives()
{
    if (test::TestFolder::serverArchive())
        QSKIP("looks inside the table files; the server lays out its indexes from the same list");
    // Each link table with the index the guards count uses by; each index is on the column named
    // like the index without "IDX_".
    const QList<QPair<QString, QString>> wanted{{"RICHIESTE", "IDX_RICHIEDENTE"},
                                                {"BENEFICIARI", "IDX_RICHIEDENTE"},
                                                {"MDPROF", "IDX_PROFESSIONISTA"},
                                                {"MDIMPR", "IDX_IMPRESA"}};
    test::TestFolder folder;
    // Opens one table's .DAT file on its own and reads the index's CREATE statement from
    // sqlite_master. An empty string means the file would not open or the index is absent.
    const auto indexed = [&](const QString& table, const QString& index) {
        Connection c;
        if (!c.open(folder.dataPath() + table + QStringLiteral(".DAT")))
            return QString();
        return c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"), {index})
            .toString();
    };
    // A new archive must hold each index with exactly this statement, for example CREATE INDEX
    // IDX_IMPRESA ON MDIMPR (ID_IMPRESA).
    for (const auto& [table, index] : wanted)
        QCOMPARE(indexed(table, index),
                 QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                     .arg(index, table, index == QLatin1String("IDX_RICHIEDENTE") ? QStringLiteral("ID_RICHIEDENTE")
                                        : index == QLatin1String("IDX_IMPRESA")   ? QStringLiteral("ID_IMPRESA")
                                                                                  : QStringLiteral("ID_PROFESSIONISTA")));
    // An older archive: the indexes are not there, a link row is.
    for (const auto& [table, index] : wanted) {
        Connection c;
        QVERIFY(c.open(folder.dataPath() + table + QStringLiteral(".DAT")));
        QVERIFY(c.exec(QStringLiteral("DROP INDEX %1").arg(index)));
    }
    {
        Connection c;
        QVERIFY(c.open(folder.dataPath() + QStringLiteral("MDPROF.DAT")));
        // A link row added while the indexes are missing, so reopening the archive must build them
        // without losing or changing existing rows.
        QVERIFY(c.exec(QStringLiteral("INSERT INTO MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA) VALUES (1, '7')")));
    }
    {
        ScriptedInteraction user;
        // Opening the archive again adds the missing indexes, and it must do so silently: no
        // message reaches the user.
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QCOMPARE(user.texts(), QStringList());
        qlonglong links = 0;
        // The link stored as '7' is counted as one use of professional 7.
        QVERIFY(countProfessionistaUses(dm, 7, &links, nullptr));
        QCOMPARE(links, 1);
        // Closed before the files are opened again below to look at their indexes.
        dm.DataModuleDestroy();
    }
    // After the reopening every index is back.
    for (const auto& [table, index] : wanted)
        QVERIFY2(!indexed(table, index).isEmpty(), qPrintable(table));
}

void TestRegistryCore::search_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("found"); // NOME, in order

    const QStringList none;
    // ROS matches the start of a surname or company name: DEROSA holds ROS inside and is left out,
    // and COSTRUZIONI ROSSI is a company, not an applicant. Results come in NOME order.
    QTest::newRow("ROS: surname or company name, not inside")
        << "R" << "ROS" << "" << QStringList{"ROSSI E FIGLI SNC", "ROSSI MARIO", "ROSSINI SRL"};
    // The trailing blank is kept and matched against the surname column, not against the full
    // name: "ROSSI " matches ROSSI E FIGLI SNC, but not the person whose surname is just ROSSI.
    QTest::newRow("ROSSI with a blank") << "R" << "ROSSI " << "" << QStringList{"ROSSI E FIGLI SNC"};
    QTest::newRow("code prefix") << "R" << "" << "RSS" << QStringList{"ROSSI MARIO"};
    // The two boxes are combined with AND: ROS matches three entries, and only ROSSINI SRL has a
    // code starting with 0123.
    QTest::newRow("both boxes: both must hold") << "R" << "ROS" << "0123" << QStringList{"ROSSINI SRL"};
    // With a NULL first name, NOME is the surname alone, with no trailing blank.
    QTest::newRow("surname alone when no first name") << "R" << "VERDI" << "" << QStringList{"VERDI"};
    QTest::newRow("accented stored, accented typed") << "R" << "CANTÙ" << "" << QStringList{"CANTÙ LUIGI"};
    // typed() turns cant into CANT, and the stored Ù must still match the plain I-less prefix.
    QTest::newRow("accented stored, plain prefix typed lower") << "R" << "cant" << "" << QStringList{"CANTÙ LUIGI"};
    // A % typed in the box is not escaped, so it matches any start, which finds DEROSA.
    QTest::newRow("typed wildcard keeps its meaning") << "R" << "%ROSA" << "" << QStringList{"DEROSA ANNA"};
    QTest::newRow("apostrophe") << "R" << "D'A" << "" << QStringList{"D'ANGELO PIA"};
    // Ì is ordered like I, and the shorter word comes first, so FORLÌ SRL sorts ahead of
    // FORLIMPOPOLI SPA.
    QTest::newRow("accents ordered as a reader orders them")
        << "R" << "FORL" << "" << QStringList{"FORLÌ SRL", "FORLIMPOPOLI SPA"};
    QTest::newRow("no match") << "R" << "ZZZ" << "" << none;
    // Professionals are searched by surname only: LUCA finds LUCARELLI, not the professional whose
    // first name is LUCA.
    QTest::newRow("professionals by surname only") << "P" << "LUCA" << "" << QStringList{"LUCARELLI ADA"};
    QTest::newRow("professional surname") << "P" << "VER" << "" << QStringList{"VERDI LUCA"};
    QTest::newRow("professional code") << "P" << "" << "VRD" << QStringList{"VERDI LUCA"};
    QTest::newRow("companies by name") << "I" << "ED" << "" << QStringList{"EDIL BETA", "EDILIZIA ALFA"};
    // For companies the code box matches the start of the partita IVA.
    QTest::newRow("companies by partita IVA") << "I" << "" << "111" << QStringList{"EDILIZIA ALFA"};
}

void TestRegistryCore::search()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QStringList, found);
    RegistryArchive a;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("RSSMRA80A01H501U"));
    a.subject(QStringLiteral("ROSSINI SRL"), QStringLiteral("01234567890"));
    a.subject(QStringLiteral("ROSSI E FIGLI SNC"));
    a.person(QStringLiteral("DEROSA"), QStringLiteral("ANNA"));
    a.person(QStringLiteral("VERDI"), QString());
    a.person(QStringLiteral("CANTÙ"), QStringLiteral("LUIGI"));
    a.person(QStringLiteral("D'ANGELO"), QStringLiteral("PIA"));
    a.subject(QStringLiteral("FORLIMPOPOLI SPA"));
    a.subject(QStringLiteral("FORLÌ SRL"));
    a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), QStringLiteral("VRDLCU70A01H501X"));
    a.professional(QStringLiteral("LUCARELLI"), QStringLiteral("ADA"), QStringLiteral("LCRDAA70A41H501X"));
    a.company(QStringLiteral("EDILIZIA ALFA"), QStringLiteral("11111111111"));
    a.company(QStringLiteral("EDIL BETA"), QStringLiteral("22222222222"));
    // A company with ROSSI in its name, so an applicant search for ROS shows the registries are
    // not mixed.
    a.company(QStringLiteral("COSTRUZIONI ROSSI"), QStringLiteral("33333333333"));
    // The box turns a-z into capitals and nothing else, as the search dialog's boxes do.
    const auto typed = [](const QString& s) {
        QString out = s;
        for (QChar& c : out)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return out;
    };
    Query q(&a.dm, QStringLiteral("Q"));
    // Found even when no row matches; an empty result is a row count of zero, not another outcome.
    QCOMPARE(RegistrySearch::search(q, kind.at(0), typed(name), typed(code)), RegistrySearch::Outcome::Found);
    QCOMPARE(column(q, QStringLiteral("NOME")), found);
    // Every row carries TIPO equal to the kind searched, which the search dialog needs to pick the
    // editor.
    for (int i = 0; i < q.rowCount(); ++i)
        QCOMPARE(q.valueAt(i, QStringLiteral("TIPO")).toString(), kind);
    // The count line is built from the row count alone, for example 3 rows give "Nominativi
    // trovati: 3".
    QCOMPARE(RegistrySearch::countText(q.rowCount()), QStringLiteral("Nominativi trovati: %1").arg(found.size()));
}

void TestRegistryCore::searchWithoutKindOrCriteria()
{
    RegistryArchive a;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    Query q(&a.dm, QStringLiteral("Q"));
    QCOMPARE(RegistrySearch::search(q, QLatin1Char('R'), QStringLiteral("ROSSI"), QString()),
             RegistrySearch::Outcome::Found);
    QCOMPARE(q.rowCount(), 1);
    // Blank boxes, or no kind: the previous result stays.
    QCOMPARE(RegistrySearch::search(q, QLatin1Char('R'), QStringLiteral("  "), QStringLiteral(" ")),
             RegistrySearch::Outcome::NoCriteria);
    QCOMPARE(RegistrySearch::search(q, QChar(), QStringLiteral("ROSSI"), QString()), RegistrySearch::Outcome::NoKind);
    // Neither refusal closes or reruns q, so the grid can keep showing the earlier result.
    QVERIFY(q.isActive());
    QCOMPARE(q.rowCount(), 1);
}

// A quote typed in the box is a character to find, not SQL.
void TestRegistryCore::searchTextIsBoundNeverInTheStatement()
{
    RegistryArchive a;
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    Query q(&a.dm, QStringLiteral("Q"));
    const QString hostile = QStringLiteral("X' OR '1'='1");
    QCOMPARE(RegistrySearch::search(q, QLatin1Char('R'), hostile, hostile), RegistrySearch::Outcome::Found);
    // No row: the quotes were searched for as characters and did not widen the condition.
    QCOMPARE(q.rowCount(), 0);
    // The typed text never appears in the SQL text, so it was passed as a bound value.
    QVERIFY(!q.sql().contains(hostile));
}

// The selection lists: whole registries, by name in Italian alphabetical order.
void TestRegistryCore::selectionLists()
{
    RegistryArchive a;
    // A short, unchecked code, to show the lists display whatever text is stored.
    a.person(QStringLiteral("ZANCHI"), QStringLiteral("ADA"), QStringLiteral("ZNCDAA"));
    a.subject(QStringLiteral("FORLIMPOPOLI SPA"));
    a.subject(QStringLiteral("FORLÌ SRL"));
    a.person(QStringLiteral("DA SILVA"), QStringLiteral("JOAO"));
    a.person(QStringLiteral("D'ANGELO"), QStringLiteral("PIA"));
    const qlonglong comune = a.comuneId(QStringLiteral("H501"));
    a.company(QStringLiteral("BETA"), QStringLiteral("2"), comune);
    a.company(QStringLiteral("ALFA"), QStringLiteral("1"));
    Query q(&a.dm, QStringLiteral("QSel"));
    // All applicants of both kinds in NOME order, with D'ANGELO ahead of DA SILVA and FORLÌ ahead
    // of FORLIMPOPOLI.
    QVERIFY(RegistrySearch::openSelection(q, QLatin1Char('R')));
    QCOMPARE(column(q, QStringLiteral("NOME")),
             QStringList({"D'ANGELO PIA", "DA SILVA JOAO", "FORLÌ SRL", "FORLIMPOPOLI SPA", "ZANCHI ADA"}));
    // Exactly these three fields, in this order, are what the applicants' selection returns.
    QCOMPARE(q.fieldNames(), QStringList({"ID", "CF", "NOME"}));
    QVERIFY(RegistrySearch::openSelection(q, QLatin1Char('I')));
    QCOMPARE(column(q, QStringLiteral("NOME")), QStringList({"ALFA", "BETA"}));
    // Row 1 is BETA, the only company with a seat; the seat's id comes through for whatever uses
    // the selection.
    QCOMPARE(q.valueAt(1, QStringLiteral("ID_COMUNE")).toLongLong(), comune);

    // The same lists as the selection window reads them, a page at a time.
    QObject owner;
    RegistryListModel* applicants = listOf(a.dm, RegistrySearch::selectionList(QLatin1Char('R')), &owner);
    QVERIFY(applicants->reload());
    QCOMPARE(column(*applicants, 1),
             QStringList({"D'ANGELO PIA", "DA SILVA JOAO", "FORLÌ SRL", "FORLIMPOPOLI SPA", "ZANCHI ADA"}));
    // A NULL code reads as an empty text; only ZANCHI has one.
    QCOMPARE(column(*applicants, 0), QStringList({"", "", "", "", "ZNCDAA"}));
    RegistryListModel* companies = listOf(a.dm, RegistrySearch::selectionList(QLatin1Char('I')), &owner);
    QVERIFY(companies->reload());
    QCOMPARE(column(*companies, 1), QStringList({"ALFA", "BETA"}));
    // Column 2 of the companies' list is the seat's id, the same value the query gave.
    QCOMPARE(companies->valueAt(1, 2).toLongLong(), comune);
}

// The grid's list in the same order as the table's view sorted by the same field: accents and
// small letters aside, missing values first, equal names in the order they were entered.
void TestRegistryCore::listOrderIsTheViewsOrder_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Missing names first, shown as " " (the subject has neither surname nor first name). É and Ì
    // sort like E and I. Equal surnames keep their insertion order (MARIO before ANNA), and lower
    // case comes after capitals, so rossi lia follows them.
    const QStringList ascending{" ",          "D'ANGELO PIA", "DA SILVA JOAO", "ÉLITE ADA",   "FORLÌ LEA",
                                "FORLIMPOPOLI UGO", "ROSSI MARIO", "ROSSI ANNA",  "rossi lia", "ZANCHI ADA"};
    // Descending reverses the case order and puts the missing name last, but MARIO still comes
    // before ANNA: equal entries keep the order they were entered in.
    QStringList descending{"ZANCHI ADA", "rossi lia", "ROSSI MARIO", "ROSSI ANNA", "FORLIMPOPOLI UGO",
                           "FORLÌ LEA",  "ÉLITE ADA", "DA SILVA JOAO", "D'ANGELO PIA", " "};
    QTest::newRow("ascending") << int(Qt::AscendingOrder) << ascending;
    QTest::newRow("descending") << int(Qt::DescendingOrder) << descending;
}

void TestRegistryCore::listOrderIsTheViewsOrder()
{
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    RegistryArchive a;
    a.person(QStringLiteral("ZANCHI"), QStringLiteral("ADA"));
    a.person(QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    a.person(QStringLiteral("FORLIMPOPOLI"), QStringLiteral("UGO"));
    a.person(QStringLiteral("rossi"), QStringLiteral("lia"));
    a.person(QStringLiteral("FORLÌ"), QStringLiteral("LEA"));
    a.subject(QStringLiteral("ALFA SRL"));
    a.person(QStringLiteral("DA SILVA"), QStringLiteral("JOAO"));
    a.person(QStringLiteral("ROSSI"), QStringLiteral("ANNA"));
    a.person(QStringLiteral("ÉLITE"), QStringLiteral("ADA"));
    a.person(QStringLiteral("D'ANGELO"), QStringLiteral("PIA"));
    a.refresh();
    QObject owner;
    // A page-reading list of applicants, compared below with the table view sorted in memory.
    RegistryListModel* list = listOf(a.dm, RegistryLists::applicants(), &owner);
    QVERIFY(list->reload());
    // Column 1 is the surname; the sort reads the list again in the chosen order.
    QVERIFY(list->sortByColumn(1, Qt::SortOrder(order)));
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r)
        names << list->valueAt(r, 1).toString() + QLatin1Char(' ') + list->valueAt(r, 2).toString();
    QCOMPARE(names, expected);
    Table& view = a.dm.ttRICHIEDENTI;
    // The view must give exactly the same sequence, ties and blanks included, or the grid and the
    // print would disagree.
    QVERIFY(view.sortBy(QStringLiteral("PERS_COGNOME"), Qt::SortOrder(order)));
    QStringList viewNames;
    for (int r = 0; r < view.rowCount(); ++r)
        viewNames << view.valueAt(r, QStringLiteral("PERS_COGNOME")).toString() + QLatin1Char(' ') +
                         view.valueAt(r, QStringLiteral("PERS_NOME")).toString();
    QCOMPARE(names, viewNames);
}

// A list of thousands of entries reads the page of the rows asked for, not the registry.
void TestRegistryCore::listReadsOnlyTheRowsShown()
{
    RegistryArchive a;
    // One transaction around the 3000 inserts, so they are written in a single commit.
    QVERIFY(a.dm.StartTransaction());
    // Entered from 2999 down to 0, so id order is the reverse of surname order and the sorted list
    // cannot depend on ids. Padding to 4 digits makes text order the same as number order.
    for (int i = 2999; i >= 0; --i)
        a.professional(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("N%1").arg(i),
                       QStringLiteral("CF%1").arg(i));
    QVERIFY(a.dm.Commit());
    QObject owner;
    RegistryListModel* list = listOf(a.dm, RegistryLists::professionals(), &owner);
    QVERIFY(list->reload());
    QCOMPARE(list->rowCount(), 3000);
    // reload() learns the row count without reading any cell values.
    QCOMPARE(list->pagesRead(), 0);
    // Row 2100 is P2100 in surname order. Rows 2100 and 2101 fall in the same page, so both reads
    // together cost one page.
    QCOMPARE(list->valueAt(2100, 0).toString(), QStringLiteral("P2100"));
    QCOMPARE(list->valueAt(2101, 2).toString(), QStringLiteral("CF2101"));
    // Column 3 is the register, which the fixture sets to 2 for every professional.
    QCOMPARE(list->valueAt(2101, 3).toLongLong(), 2);
    QCOMPARE(list->pagesRead(), 1);
    // Sorted the other way round by surname: the first row is the last name.
    QVERIFY(list->sortByColumn(0, Qt::DescendingOrder));
    // Descending by surname puts P2999 first, and its first name is N2999.
    QCOMPARE(list->valueAt(0, 1).toString(), QStringLiteral("N2999"));
    // rowOfKey undoes keyAt for the current order.
    QCOMPARE(list->rowOfKey(list->keyAt(5)), 5);
    // An entry deleted elsewhere shows empty cells until the list is read again.
    const qlonglong gone = list->keyAt(1);
    QVERIFY(a.exec(QStringLiteral("DELETE FROM PROFESSIONISTI WHERE ID_PROFESSIONISTA = ?"), {gone}));
    // Sorting again reads the list again, so the deleted entry is gone: 2999 rows, its key unknown
    // (-1), and P2997 moves up to row 1.
    QVERIFY(list->sortByColumn(0, Qt::DescendingOrder));
    QCOMPARE(list->rowCount(), 2999);
    QCOMPARE(list->rowOfKey(gone), -1);
    QCOMPARE(list->valueAt(1, 0).toString(), QStringLiteral("P2997"));

    // The companies' seat comes from COMUNI, for the rows shown.
    const qlonglong roma = a.comuneId(QStringLiteral("H501"));
    a.company(QStringLiteral("BETA"), QStringLiteral("2"), roma);
    a.company(QStringLiteral("ALFA"), QStringLiteral("1"));
    RegistryListModel* companies = listOf(a.dm, RegistryLists::companies(), &owner);
    QVERIFY(companies->reload());
    // Sorted ascending by partita IVA. The seat's name and province are looked up in COMUNI, empty
    // for ALFA, which has none.
    QCOMPARE(column(*companies, 1), QStringList({"1", "2"}));
    QCOMPARE(column(*companies, 2), QStringList({"", "ROMA"}));
    QCOMPARE(column(*companies, 3), QStringList({"", "RM"}));
    // Descending by seat: the company without a seat, a missing value, goes last.
    QVERIFY(companies->sortByColumn(2, Qt::DescendingOrder));
    QCOMPARE(column(*companies, 0), QStringList({"BETA", "ALFA"}));
}

// Values the archive should not hold (a text in a number column, an empty text) neither stop the
// list nor break its order; an unreadable table gives an empty list with the engine's reason.
void TestRegistryCore::listWithBadStoredValues()
{
    RegistryArchive a;
    a.professional(QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("1"));
    a.professional(QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"));
    a.professional(QStringLiteral("C"), QStringLiteral("Z"), QStringLiteral("3"));
    // The server refuses a text in a number column; a table file made by another program may hold one.
    const bool server = test::TestFolder::serverArchive();
    QVERIFY(a.exec(server ? QStringLiteral("UPDATE PROFESSIONISTI SET ALBO = 99 WHERE COGNOME = 'A'")
                          : QStringLiteral("UPDATE PROFESSIONISTI SET ALBO = 'NOVE' WHERE COGNOME = 'A'")));
    // C ends up with a NULL register and an empty surname.
    QVERIFY(a.exec(QStringLiteral("UPDATE PROFESSIONISTI SET ALBO = NULL, COGNOME = '' WHERE COGNOME = 'C'")));
    QObject owner;
    RegistryListModel* list = listOf(a.dm, RegistryLists::professionals(), &owner);
    QVERIFY(list->reload());
    // Column 1, the first names, in surname order: the empty surname sorts first (Z), then A (Y),
    // then B (X).
    QCOMPARE(column(*list, 1), QStringList({"Z", "Y", "X"}));
    QVERIFY(list->sortByColumn(3));
    // NULL first as an empty cell, then the number 2, then 99 on the server, or the text NOVE,
    // which comes after numbers.
    QCOMPARE(column(*list, 3), QStringList({"", "2", server ? "99" : "NOVE"}));

    // With the table gone, reload fails, the list empties, and errorString carries the engine's
    // text naming the table.
    QVERIFY(a.exec(QStringLiteral("DROP TABLE PROFESSIONISTI")));
    QVERIFY(!list->reload());
    QCOMPARE(list->rowCount(), 0);
    QVERIFY(list->errorString().contains(QStringLiteral("PROFESSIONISTI"), Qt::CaseInsensitive));
}

void TestRegistryCore::checks_data()
{
    // "lines" is what the checker returned, worked out when the row is built; "expected" is its
    // exact text.
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("expected");
    const QDate d(1970, 1, 1);
    using namespace RegistryChecks;
    // An empty string means no problem. Each problem is one line ending in "\n", in the order of
    // the form's fields.
    QTest::newRow("person complete") << richiedentePersona("ROSSI", "MARIO", d, true, "M") << "";
    QTest::newRow("person none of four")
        << richiedentePersona("  ", "", QDate(), false, " ")
        << "Cognome - campo obbligatorio\nNome - campo obbligatorio\nData di nascita - campo obbligatorio\n"
           "Sesso - campo obbligatorio\n";
    // A null date with the fourth argument true reports the date as not valid rather than missing,
    // unlike the all-empty row above.
    QTest::newRow("person impossible date") << richiedentePersona("ROSSI", "MARIO", QDate(), true, "F")
                                            << "Data di nascita non valida\n";
    QTest::newRow("subject blank") << richiedenteSoggetto(" ") << "Denominazione - campo obbligatorio\n";
    QTest::newRow("subject named") << richiedenteSoggetto("ALFA") << "";
    // A code one character short is refused, as is a full-length code whose last character does
    // not match.
    QTest::newRow("professional 15 characters") << professionista(kCf.left(15), "2") << "Codice fiscale non valido\n";
    QTest::newRow("professional wrong check character")
        << professionista(kCf.left(15) + "A", "2") << "Codice fiscale non valido\n";
    // An empty code gets the not-valid line rather than a missing one, and the register is
    // reported as missing.
    QTest::newRow("professional empty, no register")
        << professionista("", "") << "Codice fiscale non valido\nAlbo - campo obbligatorio\n";
    QTest::newRow("professional valid") << professionista(kCf, "6") << "";
    // A seat id of 0 counts as no seat.
    QTest::newRow("company no seat") << impresa("ALFA", 0) << "Comune della sede - campo obbligatorio\n";
    QTest::newRow("company neither")
        << impresa("", 0) << "Denominazione - campo obbligatorio\nComune della sede - campo obbligatorio\n";
    QTest::newRow("company complete") << impresa("ALFA", 5) << "";
}

// The checks ran when the data rows were built, so this slot only compares the two texts.
void TestRegistryCore::checks()
{
    QFETCH(QString, lines);
    QFETCH(QString, expected);
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestRegistryCore)
#include "tst_registrycore.moc"
