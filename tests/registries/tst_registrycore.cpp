// The rules of the registries without windows: the deletion guards with their counts, the search
// of "Ricerca in anagrafica" and the selection lists, the editors' checks.

#include "RegistryFixture.h"
#include "support/ScriptedInteraction.h"

#include "archive/Query.h"
#include "registries/RegistryChecks.h"
#include "registries/RegistryGuards.h"
#include "registries/RegistrySearch.h"

#include <QTest>

using namespace zol;
using zol::test::RegistryArchive;
using zol::test::ScriptedInteraction;

namespace {

const QString kCf = QStringLiteral("RSSMRA80A01H501U"); // a valid codice fiscale

QStringList column(Dataset& ds, const QString& field)
{
    QStringList out;
    for (int i = 0; i < ds.rowCount(); ++i)
        out << ds.valueAt(i, field).toString();
    return out;
}

} // namespace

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
    void search_data();
    void search();
    void searchWithoutKindOrCriteria();
    void searchTextIsBoundNeverInTheStatement();
    void selectionLists();
    void checks_data();
    void checks();
};

// Each guard refuses an entry that a request or a link uses, with its own two lines.
void TestRegistryCore::guardRefusesEntryInUse_data()
{
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("applicant of a request") << "R" << "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE) VALUES (1, ?)"
                                            << RegistryTexts::kRichiedenteInUse;
    QTest::newRow("beneficiary only") << "R" << "INSERT INTO BENEFICIARI (ID_RICHIESTA, ID_RICHIEDENTE) VALUES (1, ?)"
                                      << RegistryTexts::kRichiedenteInUse;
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
    QVERIFY(a.exec(use, {id}));
    a.refresh();
    QVERIFY(view->last());
    user.answer(Interaction::Yes);
    const bool confirmed = registry == QLatin1String("R")   ? DeleteRichiedente(a.dm, id)
                           : registry == QLatin1String("P") ? DeleteProfessionista(a.dm, id)
                                                            : DeleteImpresa(a.dm, id);
    QVERIFY(confirmed);
    QCOMPARE(user.texts(), QStringList({RegistryTexts::kConfirmDelete, refusal}));
    QCOMPARE(user.messages.at(0).title, QStringLiteral("Avviso"));
    QCOMPARE(user.messages.at(0).defaultButton, int(Interaction::No));
    QCOMPARE(user.messages.at(1).title, QStringLiteral("Avviso"));
    QCOMPARE(view->rowCount(), 2);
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
        a.exec(QStringLiteral("INSERT INTO BENEFICIARI (ID_RICHIESTA, ID_RICHIEDENTE) VALUES (1, 12)"));
        view = &a.dm.ttRICHIEDENTI;
    } else if (registry == QLatin1String("P")) {
        id = a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), kCf);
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
    QCOMPARE(user.texts(), QStringList{RegistryTexts::kConfirmDelete});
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
    QVERIFY(!DeleteRichiedente(a.dm, id));
    QCOMPARE(user.texts(), QStringList{RegistryTexts::kConfirmDelete});
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIEDENTI")), 1);
}

void TestRegistryCore::guardOnEmptyRegistryAsksNothing()
{
    RegistryArchive a;
    ScriptedInteraction user;
    QVERIFY(!DeleteImpresa(a.dm, 1));
    QVERIFY(!DeleteProfessionista(a.dm, 1));
    QVERIFY(!DeleteRichiedente(a.dm, 1));
    QVERIFY(user.messages.isEmpty());
}

// Another program holds the table file: the deletion is refused by the archive, the user is told,
// and the row stays in the view and in the file.
void TestRegistryCore::guardWithLockedArchiveKeepsTheRow()
{
    RegistryArchive a;
    ScriptedInteraction user;
    const qlonglong id = a.company(QStringLiteral("BETA SPA"), QStringLiteral("09876543210"));
    a.refresh();
    QVERIFY(a.dm.ttIMPRESE.first());
    Connection other;
    QVERIFY(other.open(a.dm.tableFilePath(QStringLiteral("IMPRESE"))));
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    user.answer(Interaction::Yes);
    QVERIFY(DeleteImpresa(a.dm, id));
    QCOMPARE(user.messages.size(), 2);
    QVERIFY2(user.messages.at(1).text.startsWith(
                 QStringLiteral("Impossibile eliminare la voce selezionata dalla tabella IMPRESE:\n")),
             qPrintable(user.messages.at(1).text));
    QCOMPARE(user.messages.at(1).icon, Interaction::Icon::Error);
    QCOMPARE(a.dm.ttIMPRESE.rowCount(), 1);
    QCOMPARE(a.dm.ttIMPRESE.integer(QStringLiteral("ID_IMPRESA")), id);
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(a.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPRESE")), 1);
}

void TestRegistryCore::search_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("found"); // NOME, in order

    const QStringList none;
    QTest::newRow("ROS: surname or company name, not inside")
        << "R" << "ROS" << "" << QStringList{"ROSSI E FIGLI SNC", "ROSSI MARIO", "ROSSINI SRL"};
    QTest::newRow("ROSSI with a blank") << "R" << "ROSSI " << "" << QStringList{"ROSSI E FIGLI SNC"};
    QTest::newRow("code prefix") << "R" << "" << "RSS" << QStringList{"ROSSI MARIO"};
    QTest::newRow("both boxes: both must hold") << "R" << "ROS" << "0123" << QStringList{"ROSSINI SRL"};
    QTest::newRow("surname alone when no first name") << "R" << "VERDI" << "" << QStringList{"VERDI"};
    QTest::newRow("accented stored, accented typed") << "R" << "CANTÙ" << "" << QStringList{"CANTÙ LUIGI"};
    QTest::newRow("accented stored, plain prefix typed lower") << "R" << "cant" << "" << QStringList{"CANTÙ LUIGI"};
    QTest::newRow("typed wildcard keeps its meaning") << "R" << "%ROSA" << "" << QStringList{"DEROSA ANNA"};
    QTest::newRow("apostrophe") << "R" << "D'A" << "" << QStringList{"D'ANGELO PIA"};
    QTest::newRow("no match") << "R" << "ZZZ" << "" << none;
    QTest::newRow("professionals by surname only") << "P" << "LUCA" << "" << QStringList{"LUCARELLI ADA"};
    QTest::newRow("professional surname") << "P" << "VER" << "" << QStringList{"VERDI LUCA"};
    QTest::newRow("professional code") << "P" << "" << "VRD" << QStringList{"VERDI LUCA"};
    QTest::newRow("companies by name") << "I" << "ED" << "" << QStringList{"EDIL BETA", "EDILIZIA ALFA"};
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
    a.professional(QStringLiteral("VERDI"), QStringLiteral("LUCA"), QStringLiteral("VRDLCU70A01H501X"));
    a.professional(QStringLiteral("LUCARELLI"), QStringLiteral("ADA"), QStringLiteral("LCRDAA70A41H501X"));
    a.company(QStringLiteral("EDILIZIA ALFA"), QStringLiteral("11111111111"));
    a.company(QStringLiteral("EDIL BETA"), QStringLiteral("22222222222"));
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
    QCOMPARE(RegistrySearch::search(q, kind.at(0), typed(name), typed(code)), RegistrySearch::Outcome::Found);
    QCOMPARE(column(q, QStringLiteral("NOME")), found);
    for (int i = 0; i < q.rowCount(); ++i)
        QCOMPARE(q.valueAt(i, QStringLiteral("TIPO")).toString(), kind);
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
    QCOMPARE(q.rowCount(), 0);
    QVERIFY(!q.sql().contains(hostile));
}

// The selection lists: whole registries, by name in Italian alphabetical order.
void TestRegistryCore::selectionLists()
{
    RegistryArchive a;
    a.person(QStringLiteral("ZANCHI"), QStringLiteral("ADA"), QStringLiteral("ZNCDAA"));
    a.subject(QStringLiteral("FORLIMPOPOLI SPA"));
    a.subject(QStringLiteral("FORLÌ SRL"));
    a.person(QStringLiteral("DA SILVA"), QStringLiteral("JOAO"));
    a.person(QStringLiteral("D'ANGELO"), QStringLiteral("PIA"));
    const qlonglong comune = a.comuneId(QStringLiteral("H501"));
    a.company(QStringLiteral("BETA"), QStringLiteral("2"), comune);
    a.company(QStringLiteral("ALFA"), QStringLiteral("1"));
    Query q(&a.dm, QStringLiteral("QSel"));
    QVERIFY(RegistrySearch::openSelection(q, QLatin1Char('R')));
    QCOMPARE(column(q, QStringLiteral("NOME")),
             QStringList({"D'ANGELO PIA", "DA SILVA JOAO", "FORLÌ SRL", "FORLIMPOPOLI SPA", "ZANCHI ADA"}));
    QCOMPARE(q.fieldNames(), QStringList({"ID", "CF", "NOME"}));
    QVERIFY(RegistrySearch::openSelection(q, QLatin1Char('I')));
    QCOMPARE(column(q, QStringLiteral("NOME")), QStringList({"ALFA", "BETA"}));
    QCOMPARE(q.valueAt(1, QStringLiteral("ID_COMUNE")).toLongLong(), comune);
}

void TestRegistryCore::checks_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("expected");
    const QDate d(1970, 1, 1);
    using namespace RegistryChecks;
    QTest::newRow("person complete") << richiedentePersona("ROSSI", "MARIO", d, true, "M") << "";
    QTest::newRow("person none of four")
        << richiedentePersona("  ", "", QDate(), false, " ")
        << "Cognome - campo obbligatorio\nNome - campo obbligatorio\nData di nascita - campo obbligatorio\n"
           "Sesso - campo obbligatorio\n";
    QTest::newRow("person impossible date") << richiedentePersona("ROSSI", "MARIO", QDate(), true, "F")
                                            << "Data di nascita non valida\n";
    QTest::newRow("subject blank") << richiedenteSoggetto(" ") << "Denominazione - campo obbligatorio\n";
    QTest::newRow("subject named") << richiedenteSoggetto("ALFA") << "";
    QTest::newRow("professional 15 characters") << professionista(kCf.left(15), "2") << "Codice fiscale non valido\n";
    QTest::newRow("professional wrong check character")
        << professionista(kCf.left(15) + "A", "2") << "Codice fiscale non valido\n";
    QTest::newRow("professional empty, no register")
        << professionista("", "") << "Codice fiscale non valido\nAlbo - campo obbligatorio\n";
    QTest::newRow("professional valid") << professionista(kCf, "6") << "";
    QTest::newRow("company no seat") << impresa("ALFA", 0) << "Comune della sede - campo obbligatorio\n";
    QTest::newRow("company neither")
        << impresa("", 0) << "Denominazione - campo obbligatorio\nComune della sede - campo obbligatorio\n";
    QTest::newRow("company complete") << impresa("ALFA", 5) << "";
}

void TestRegistryCore::checks()
{
    QFETCH(QString, lines);
    QFETCH(QString, expected);
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestRegistryCore)
#include "tst_registrycore.moc"
