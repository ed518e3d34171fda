/*
 * Tests VerificaDenuncia, the check that lists a whole filing's problems without writing anything.
 * The check is compared with the file generation CreaFileTrasmissione and with the zolctl command
 * line. The central test damages one request of a two-request filing and runs the check. It then
 * runs the generation with each request current, requiring every text the generation shows to be
 * among the check's problems, and the file to be written exactly when the generation tells
 * nothing. Other tests cover ordering by protocol number, a filing corrected after one problem of
 * each kind whose file passes zolctl validate, and the output and exit codes of zolctl verifica.
 */
#include "ArchiveFixture.h"
#include "ScriptedInteraction.h"

#include "archive/Settings.h"
#include "fiscal/CodiceFiscale.h"
#include "transmission/TransmissionFile.h"
#include "transmission/VerificaCodiciFiscali.h"
#include "transmission/VerificaDenuncia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace zol;
using namespace zol::test;

namespace {

// Derives the code through the fiscal module's own functions, so expected texts follow whatever
// the program computes rather than a hard-coded string.
QString derivedCf(const QString& cognome, const QString& nome, const QString& sesso, const QDate& born,
                  const QString& comune)
{
    return CalcolaCodiceFiscale(cognome, nome, sesso, DataPerCodiceFiscale(born), comune);
}

const QDate kVerdiBorn(1970, 5, 5);

// VERDI LUCA's derived code serves as the second professional's code and appears in the expected
// lines that name a code.
QString verdiCf()
{
    return derivedCf("VERDI", "LUCA", "M", kVerdiBorn, "H501");
}

// A filing of 2007 with two complete requests: 45/2007 of ROSSI MARIO and 46/2007 of VERDI LUCA,
// each with a beneficiary, cadastral units and a professional.
struct TwoRequests
{
    qlonglong filing = 0;
    qlonglong r1 = 0;
    qlonglong r2 = 0;
    qlonglong applicant2 = 0;
    qlonglong professional2 = 0;

    // Starts from completeFiling, whose single request becomes r1. The SELECT relies on RICHIESTE
    // holding only that request at this point, so it must run before addRequest. It then adds the
    // second request with its applicant as beneficiary, one cadastral unit and a linked
    // professional, and fails if any id is missing.
    bool build(ArchiveFixture& a)
    {
        filing = a.completeFiling(2007, 1, "45/2007");
        r1 = a.scalar("SELECT ID_RICHIESTA FROM RICHIESTE").toLongLong();
        applicant2 = a.addPerson("VERDI", "LUCA", "M", kVerdiBorn, "H501");
        r2 = a.addRequest(filing, applicant2, "46/2007");
        a.addBeneficiary(r2, applicant2, "1");
        a.addUnit(r2, "F", "7", "88");
        professional2 = a.addProfessional(verdiCf());
        a.linkProfessional(r2, professional2, "1");
        return r1 > 0 && r2 > 0 && professional2 > 0;
    }
};

// Gives the full lines with their protocol and group prefixes, as the check shows them.
QStringList linesOf(const FilingCheck& c)
{
    QStringList out;
    for (const FilingProblem& p : c.problems)
        out << p.line();
    return out;
}

// Gives the bare problem texts, the part that the generation's messages are compared with.
QStringList textsOf(const FilingCheck& c)
{
    QStringList out;
    for (const FilingProblem& p : c.problems)
        out << p.text;
    return out;
}

// What the generation tells about the filing when request `current` is the current one: the
// lines of its pre-check and the texts of its record messages; the persons of the codice fiscale
// report in *persons. Whether it wrote the file in *written.
QStringList generationProblems(ArchiveFixture& a, qlonglong filing, qlonglong current, bool answerYes,
                               QStringList* persons, bool* written)
{
    // The filing is shown and the request table moved to `current`, because the generation's
    // pre-check reads only the current request.
    a.show(filing);
    a.dm().ttRICHIESTE.locate(QStringLiteral("ID_RICHIESTA"), current);
    ScriptedInteraction ui;
    // When codes will be listed, the generation shows a message and then asks whether to go on.
    // Answering Yes to that question lets the later problems still reach the messages.
    if (answerYes) {
        ui.answer(Interaction::Ok); // the message before the list of persons
        ui.answer(Interaction::Yes);
    }
    const TransmissionResult r = CreaFileTrasmissione(a.dm());
    *written = r.written;
    QStringList out;
    // Messages carrying no problem are dropped: the codes notice, the question, the cancellation
    // and the success line. A problems message is split into one text per line after its heading.
    // Any other message counts as one problem text.
    for (const QString& text : ui.texts()) {
        if (text == kCodiciFiscaliProblemMessage || text == TransmissionText::kContinueQuestion ||
            text == TransmissionText::kCancelled || text.startsWith(TransmissionText::kCreatedLine1))
            continue;
        if (text.startsWith(TransmissionText::kProblemsHeading + '\n')) {
            out += text.mid(TransmissionText::kProblemsHeading.size() + 1).split('\n', Qt::SkipEmptyParts);
            continue;
        }
        out << text;
    }
    persons->clear();
    // Persons are read only when a report was printed, from the same mtProblemi table the report
    // used.
    if (!ui.reports.isEmpty()) {
        MemTable& list = a.dm().mtProblemi;
        for (int i = 0; i < list.rowCount(); ++i)
            *persons << list.valueAt(i, "cognome").toString() + ' ' + list.valueAt(i, "nome").toString();
    }
    return out;
}

} // namespace

class TestVerificaDenuncia : public QObject
{
    Q_OBJECT
private slots:
    void damagedFilings_data();
    void damagedFilings();
    void sortedByProtocolNumber();
    void protocolOrder_data();
    void protocolOrder();
    void correctedFilingPassesAndItsFileIsValid();
    void commandLine_data();
    void commandLine();
};

// Each row damages the second request, its applicant, its professional or the Ente settings, and
// gives the exact lines the check must list. editorOnly marks damage that the generation accepts,
// so the file must still be written with either request current.
void TestVerificaDenuncia::damagedFilings_data()
{
    QTest::addColumn<QStringList>("damage"); // statements; %1 the second request, %2 its applicant, %3 its professional
    QTest::addColumn<QStringList>("lines");  // what the check lists, exactly
    QTest::addColumn<bool>("editorOnly");    // the generation writes the file whichever request is current

    // These are the prefixes of request 46/2007. Scheda richiesta holds what the request form asks
    // for; Crea file holds what the generation refuses.
    const QString p2 = "Protocollo 46/2007 - VERDI LUCA - ";
    const QString scheda = p2 + "Scheda richiesta: ";
    const QString file = p2 + "Crea file: ";
    const auto row = [](const char* name, const QStringList& damage, const QStringList& lines, bool editorOnly) {
        QTest::newRow(name) << damage << lines << editorOnly;
    };

    row("complete filing", {}, {}, true);
    // The generation deletes links without their registry id before it reads: the check, which
    // deletes nothing, does not see them either.
    row("link without registry id", {"INSERT INTO BENEFICIARI (ID_RICHIESTA, QUALIFICA) VALUES (%1, '1')"}, {}, true);

    // The pre-check of the request (the generation looks at the current one only).
    row("no professional", {"DELETE FROM MDPROF WHERE ID_RICHIESTA = %1"},
        {scheda + "Deve essere inserito almeno un professionista",
         file + "Deve essere dichiarato almeno un Professionista"},
        false);
    row("no beneficiary", {"DELETE FROM BENEFICIARI WHERE ID_RICHIESTA = %1"},
        {scheda + "Deve essere inserito almeno un soggetto beneficiario",
         file + "Deve essere dichiarato almeno un Beneficiario"},
        false);
    row("no cadastral unit", {"DELETE FROM CATASTO WHERE ID_RICHIESTA = %1"},
        {scheda + "Deve essere inserito almeno un riferimento catastale",
         file + "Deve essere dichiarato almeno una unità Catastale"},
        false);
    // With no applicant the prefix carries no name, and the generation reports both missing data
    // and an applicant not found.
    row("no applicant", {"UPDATE RICHIESTE SET ID_RICHIEDENTE = NULL WHERE ID_RICHIESTA = %1"},
        {"Protocollo 46/2007 - Scheda richiesta: Richiedente", "Protocollo 46/2007 - Crea file: Dati richiedente mancanti",
         "Protocollo 46/2007 - Crea file: Richiedente non trovato in archivio"},
        false);
    row("applicant not in the registry", {"UPDATE RICHIESTE SET ID_RICHIEDENTE = 9999 WHERE ID_RICHIESTA = %1"},
        {"Protocollo 46/2007 - Crea file: Richiedente non trovato in archivio"}, false);

    // The records.
    row("unit without foglio", {"UPDATE CATASTO SET FOGLIO = NULL WHERE ID_RICHIESTA = %1"},
        {scheda + "Dati catastali incompleti", file + "Protocollo n.46/2007. Incompletezza di una voce delle unità catastali"},
        false);
    // The last character flips between A and B, so it differs from the stored one whatever that
    // was.
    row("professional with a wrong check character",
        {"UPDATE PROFESSIONISTI SET CODICE_FISCALE = substr(CODICE_FISCALE, 1, 15) || "
         "CASE WHEN substr(CODICE_FISCALE, 16) = 'A' THEN 'B' ELSE 'A' END WHERE ID_PROFESSIONISTA = %3"},
        {file + "Protocollo n.46/2007. Incompletezza dei dati relativi ad un professionista"}, false);
    row("beneficiary not in the registry", {"UPDATE BENEFICIARI SET ID_RICHIEDENTE = 9999 WHERE ID_RICHIESTA = %1"},
        {file + "Richiedente non trovato in archivio",
         file + "Protocollo n.46/2007. Incompletezza dei dati relativi ad un beneficiario"},
        false);
    // The company link points at municipality id 999999, which, as in the codes test, has no
    // COMUNI row.
    row("company whose municipality was never chosen",
        {"INSERT INTO IMPRESE (PARTITA_IVA, DENOMINAZIONE) VALUES ('01234567890', 'EDILIZIA ROSSI')",
         "INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA, ID_COMUNE) SELECT %1, MAX(ID_IMPRESA), 999999 FROM IMPRESE"},
        {file + "Protocollo n.46/2007. Incompletezza dei dati relativi ad una Impresa esecutrice"}, false);
    row("end date that is not a date", {"UPDATE RICHIESTE SET DATA_FINE = 'abc' WHERE ID_RICHIESTA = %1"},
        {file + "Protocollo n.46/2007: data di fine lavori non valida (abc)"}, false);
    // The generation stops at the first; the check lists both.
    row("two bad codes in one record",
        {"UPDATE RICHIESTE SET TIPOLOGIA_INTERVENTO = '8', TIPOLOGIA_RICHIESTA = '2' WHERE ID_RICHIESTA = %1"},
        {file + "Protocollo n.46/2007: tipologia di intervento non valida (8)",
         file + "Protocollo n.46/2007: tipologia della richiesta non valida (2)"},
        false);
    // Without a protocol number the prefix reads (mancante), and the generation's text names the
    // applicant by his code instead.
    row("missing protocol number", {"UPDATE RICHIESTE SET NUMERO_PROTOCOLLO = NULL WHERE ID_RICHIESTA = %1"},
        {"Protocollo (mancante) - VERDI LUCA - Scheda richiesta: Numero protocollo",
         "Protocollo (mancante) - VERDI LUCA - Crea file: Richiesta senza protocollo del richiedente " + verdiCf() +
             ": numero di protocollo mancante"},
        false);
    row("filing year of five digits", {"UPDATE DENUNCE SET ANNO = 12345"},
        {"Crea file: Anno della denuncia non valido (12345)"}, false);

    // What only the request editor asks for: the file is written all the same.
    row("no address", {"UPDATE RICHIESTE SET INDIRIZZO = '  ' WHERE ID_RICHIESTA = %1"}, {scheda + "Indirizzo"}, true);
    row("no submission date", {"UPDATE RICHIESTE SET DATA_PRESENTAZIONE = NULL WHERE ID_RICHIESTA = %1"},
        {scheda + "Data presentazione"}, true);
    row("Permesso without start date", {"UPDATE RICHIESTE SET DATA_INIZIO = NULL WHERE ID_RICHIESTA = %1"},
        {scheda + "Data inizio lavori"}, true);
    // A record of TIPO_REC '2' needs no start date, so the change that the previous row lists for
    // a Permesso lists nothing here.
    row("DIA without start date",
        {"UPDATE RICHIESTE SET TIPO_REC = '2', DATA_INIZIO = NULL WHERE ID_RICHIESTA = %1"}, {}, true);
    // A missing qualifica is both a form problem and a generation refusal, so the row is not
    // editorOnly.
    row("no qualifica of the applicant", {"UPDATE RICHIESTE SET QUALIFICA_RICHIEDENTE = NULL WHERE ID_RICHIESTA = %1"},
        {scheda + "Qualifica Richiedente", file + "Protocollo n.46/2007: qualifica del richiedente mancante"}, false);

    // Codici fiscali: of the filing's persons with their request, of the others under Anagrafica.
    const QString wrong = verdiCf().left(15) + (verdiCf().endsWith('X') ? "Y" : "X");
    // The wrong code keeps the first 15 characters and ends in X, or in Y when the derived code
    // ends in X, so it differs in exactly one character. The generation shows the codes report
    // but, once answered, writes the file.
    row("applicant's code differs", {"UPDATE RICHIEDENTI SET PERS_CF = '" + wrong + "' WHERE ID_RICHIEDENTE = %2"},
        {p2 + "Codice fiscale: Richiedente VERDI LUCA: il codice fiscale " + wrong +
         " non corrisponde a quello calcolato dai dati anagrafici (" + verdiCf() + ")"},
        true);
    // A person in no request of the filing is listed under Anagrafica, with no protocol prefix.
    row("person outside the filing without birth date",
        {"INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, ID_COMUNE) "
         "VALUES ('P', 'NREPLA60A01H501Z', 'NERI', 'PAOLO', 'M', (SELECT ID FROM COMUNI WHERE CODICE = 'H501'))"},
        {"Anagrafica: NERI PAOLO: manca la data di nascita: il codice fiscale NREPLA60A01H501Z non si può verificare"},
        true);

    // The Ente's data refuse every filing.
    row("Ente without belfiore", {"ente:BELFIORE="},
        {"Dati dell'Ente: Codice belfiore del Comune non valido", "Dati dell'Ente: Codice belfiore dell'Ente mancante"},
        false);
}

// Whichever request is current, every problem the generation refuses or reports is listed by the
// check in the same words; a filing with nothing listed is written; what only the editor asks
// for is listed by the check alone.
void TestVerificaDenuncia::damagedFilings()
{
    QFETCH(QStringList, damage);
    QFETCH(QStringList, lines);
    QFETCH(bool, editorOnly);

    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    TwoRequests f;
    QVERIFY(f.build(a));
    // A statement starting with ente:BELFIORE= sets the in-memory Ente setting to the text after
    // '='. Every other statement gets the second request, applicant and professional ids put in
    // for %1, %2 and %3.
    for (const QString& statement : damage) {
        if (statement.startsWith("ente:BELFIORE=")) {
            a.dm().EnteSettings.BELFIORE = statement.section('=', 1);
            continue;
        }
        QString sql = statement;
        sql.replace("%1", QString::number(f.r2))
            .replace("%2", QString::number(f.applicant2))
            .replace("%3", QString::number(f.professional2));
        {
            // A result of >= 0 also accepts statements that change no row. A server refusing the
            // value skips the row rather than failing it.
            const bool planted = a.exec(sql) >= 0;
            if (!planted && test::serverRefusedValue(a.dm().db()))
                QSKIP(test::kServerHoldsNoSuchValue);
            QVERIFY2(planted, qPrintable(a.errorString()));
        }
    }
    // The count is taken before the check, to prove afterwards that the check removed none of the
    // links the generation would delete.
    const qlonglong orphans = a.scalar("SELECT COUNT(*) FROM BENEFICIARI WHERE ID_RICHIEDENTE IS NULL").toLongLong();

    FilingCheck check;
    {
        ScriptedInteraction ui;
        // The interaction lives only around the check, so the texts it records are the check's
        // alone.
        check = VerificaDenuncia(a.dm(), f.filing);
        QVERIFY(!ui.progressOpen());
        QCOMPARE(ui.busyDepth(), 0);
        QCOMPARE(ui.texts(), QStringList()); // the check itself shows no message
    }
    QVERIFY2(check.done, qPrintable(check.error));
    QCOMPARE(linesOf(check), lines);
    // isClean must agree with an empty list in both directions.
    QCOMPARE(check.isClean(), lines.isEmpty());
    // Nothing was written: the links the generation deletes are still there.
    QCOMPARE(a.scalar("SELECT COUNT(*) FROM BENEFICIARI WHERE ID_RICHIEDENTE IS NULL").toLongLong(), orphans);

    // If any line comes from the code check or from Anagrafica, the generation will stop at the
    // codes report. It must then be answered so that it goes on to the remaining problems.
    bool codesListed = false;
    for (const FilingProblem& p : check.problems)
        codesListed = codesListed || p.source == FilingProblem::Source::CodiceFiscale ||
                      p.group == FilingProblem::Group::Anagrafica;
    const QStringList texts = textsOf(check);
    bool writtenEver = false;
    // Between runs the filing is set back to STATO 'A' with no file name, so each run starts from
    // the same state.
    for (qlonglong current : {f.r1, f.r2}) {
        QStringList persons;
        bool written = false;
        const QStringList told = generationProblems(a, f.filing, current, codesListed, &persons, &written);
        // Every generation text must be among the check's texts. Each person of the codes report
        // must match exactly one listed line.
        for (const QString& t : told)
            QVERIFY2(texts.contains(t), qPrintable(QStringLiteral("the generation tells \"%1\"; the check lists:\n%2")
                                                       .arg(t, lines.join('\n'))));
        for (const QString& person : persons)
            QVERIFY2(lines.filter(person).size() == 1, qPrintable(person));
        // The file is written exactly when the generation told no problem.
        QCOMPARE(written, told.isEmpty());
        if (editorOnly)
            QVERIFY2(written, qPrintable(told.join('\n')));
        writtenEver = writtenEver || written;
        a.exec("UPDATE DENUNCE SET STATO = 'A', NOME_FILE = NULL");
    }
    if (!editorOnly) {
        // Some current request makes the generation refuse the filing.
        QVERIFY(!lines.isEmpty());
    }
    // With nothing listed, at least one of the two runs must have written the file.
    if (lines.isEmpty())
        QVERIFY(writtenEver);
}

// Four requests are entered out of order, each without a professional, so each gives the two
// professional lines: 8 problems in all. Ordering puts 9/2007 first because numbers compare before
// years, and ALFA last as not numbered. Within a request the Scheda line comes first.
void TestVerificaDenuncia::sortedByProtocolNumber()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    const qlonglong filing = a.addFiling(2008, 1);
    const qlonglong rossi = a.addPerson("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501");
    // In the order of entry: 10/2007, 9/2008, 9/2007, ALFA; each without a professional.
    for (const char* protocollo : {"10/2007", "9/2008", "9/2007", "ALFA"}) {
        const qlonglong r = a.addRequest(filing, rossi, protocollo, "2");
        a.addBeneficiary(r, rossi, "1");
        a.addUnit(r);
    }
    const FilingCheck check = VerificaDenuncia(a.dm(), filing);
    QVERIFY(check.done);
    QStringList protocols;
    for (const FilingProblem& p : check.problems)
        protocols << p.protocollo;
    protocols.removeDuplicates();
    QCOMPARE(protocols, (QStringList{"9/2007", "9/2008", "10/2007", "ALFA"}));
    QCOMPARE(check.problems.size(), 8);
    QCOMPARE(check.problems.first().line(),
             QStringLiteral("Protocollo 9/2007 - ROSSI MARIO - Scheda richiesta: Deve essere inserito almeno un "
                            "professionista"));
    // requests counts the requests examined: 4 here, against 8 problems.
    QCOMPARE(check.requests, 4);
}

// These rows cover protocolLess. The number is compared before the year, blanks around the parts
// are ignored, and numbered protocols come before any other. An empty protocol is never less.
void TestVerificaDenuncia::protocolOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("number first") << "9/2008" << "10/2007" << true;
    QTest::newRow("then year") << "10/2007" << "10/2008" << true;
    QTest::newRow("same") << "10/2007" << "10/2007" << false;
    QTest::newRow("blanks around") << " 7 / 2007 " << "8/2007" << true;
    QTest::newRow("numbered before others") << "999/2009" << "A/1" << true;
    QTest::newRow("others after") << "A/1" << "1/2007" << false;
    QTest::newRow("empty last") << "" << "1/2007" << false;
}

void TestVerificaDenuncia::protocolOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(protocolLess(a, b), less);
}

// One problem of each kind: each is listed with its request; the generation refuses the filing;
// once corrected the check is clean, and the file written passes zolctl validate.
void TestVerificaDenuncia::correctedFilingPassesAndItsFileIsValid()
{
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    TwoRequests f;
    QVERIFY(f.build(a));
    // A lower-case copy of the derived code counts as wrong, as in the lower-case row of the codes
    // test.
    const QString wrong = verdiCf().toLower();
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = NULL WHERE ID_RICHIESTA = ?", {f.r1}) >= 0);       // editor
    QVERIFY(a.exec("DELETE FROM MDPROF WHERE ID_RICHIESTA = ?", {f.r1}) >= 0);                          // pre-check
    QVERIFY(a.exec("UPDATE CATASTO SET PARTICELLA = NULL WHERE ID_RICHIESTA = ?", {f.r2}) >= 0);        // record
    QVERIFY(a.exec("UPDATE RICHIEDENTI SET PERS_CF = ? WHERE ID_RICHIEDENTE = ?", {wrong, f.applicant2}) >= 0);
    // A blank Ente name gives two lines, and the Ente's lines come before all request lines.
    a.dm().EnteSettings.DENOMINAZIONE = "  ";                                                          // Ente

    const FilingCheck check = VerificaDenuncia(a.dm(), f.filing);
    QCOMPARE(linesOf(check),
             (QStringList{
                 "Dati dell'Ente: Denominazione Ente non valida",
                 "Dati dell'Ente: Denominazione dell'Ente mancante",
                 "Protocollo 45/2007 - ROSSI MARIO - Scheda richiesta: Indirizzo",
                 "Protocollo 45/2007 - ROSSI MARIO - Scheda richiesta: Deve essere inserito almeno un professionista",
                 "Protocollo 45/2007 - ROSSI MARIO - Crea file: Deve essere dichiarato almeno un Professionista",
                 "Protocollo 46/2007 - VERDI LUCA - Scheda richiesta: Dati catastali incompleti",
                 "Protocollo 46/2007 - VERDI LUCA - Crea file: Protocollo n.46/2007. Incompletezza di una voce delle "
                 "unità catastali",
                 "Protocollo 46/2007 - VERDI LUCA - Codice fiscale: Richiedente VERDI LUCA: il codice fiscale " + wrong +
                     " non corrisponde a quello calcolato dai dati anagrafici (" + verdiCf() + ")",
             }));
    // VERDI LUCA is the applicant and a beneficiary of 46/2007: listed once for it.
    QCOMPARE(check.problems.at(2).idRichiesta, f.r1);
    // The problems carry the request id they belong to, not only its protocol text.
    QCOMPARE(check.problems.at(5).idRichiesta, f.r2);
    {
        QStringList persons;
        bool written = true;
        // With r1 current the generation refuses the filing, so no file is written.
        generationProblems(a, f.filing, f.r1, true, &persons, &written);
        QVERIFY(!written);
    }

    // Corrected.
    a.dm().EnteSettings.DENOMINAZIONE = "COMUNE DI ABANO TERME";
    QVERIFY(a.exec("UPDATE RICHIESTE SET INDIRIZZO = 'VIA PO 2' WHERE ID_RICHIESTA = ?", {f.r1}) >= 0);
    // Linking the second professional to r1 as well gives it the professional it lacked.
    QVERIFY(a.linkProfessional(f.r1, f.professional2, "0") > 0);
    QVERIFY(a.exec("UPDATE CATASTO SET PARTICELLA = '12' WHERE ID_RICHIESTA = ?", {f.r2}) >= 0);
    QVERIFY(a.exec("UPDATE RICHIEDENTI SET PERS_CF = ? WHERE ID_RICHIEDENTE = ?", {verdiCf(), f.applicant2}) >= 0);
    const FilingCheck clean = VerificaDenuncia(a.dm(), f.filing);
    QVERIFY2(clean.isClean(), qPrintable(linesOf(clean).join('\n')));

    QStringList persons;
    bool written = false;
    // With r2 current the generation tells nothing. It writes the file named by year and
    // progressive number into the transmission folder, and zolctl validate must accept that file
    // with exit code 0 within 30 seconds.
    QCOMPARE(generationProblems(a, f.filing, f.r2, false, &persons, &written), QStringList());
    QVERIFY(written);
    QProcess v;
    v.start(QStringLiteral(ZOLCTL_PATH), {"validate", a.transmissionFolder() + "ZOL_2007_1.txt"});
    QVERIFY(v.waitForFinished(30000));
    QCOMPARE(v.exitCode(), 0);
}

// Each row gives the options, an optional SQL change, the exit code, the whole standard output and
// the end of standard error. The options may come in any order. A filing not found or a missing
// --anno is an error, exit 2, with output on standard error only.
void TestVerificaDenuncia::commandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QStringList filing{"--anno", "2007", "--progressivo", "1"};
    QTest::newRow("clean") << filing << QString() << 0
                           << "Nessun problema rilevato: la denuncia è pronta per la creazione del file.\n" << QString();
    QTest::newRow("problems") << QStringList{"--progressivo", "1", "--anno", "2007"}
                              << "UPDATE RICHIESTE SET INDIRIZZO = NULL, DATA_FINE = 'x'" << 1
                              << "Protocollo 45/2007 - ROSSI MARIO - Scheda richiesta: Indirizzo\n"
                                 "Protocollo 45/2007 - ROSSI MARIO - Crea file: Protocollo n.45/2007: data di fine "
                                 "lavori non valida (x)\n"
                              << QString();
    // With every request deleted, the one line comes under the generation's group with no
    // protocol.
    QTest::newRow("no requests") << filing << "DELETE FROM RICHIESTE" << 1
                                 << "Crea file: Non vi sono richieste da trasmettere nella denuncia corrente\n"
                                 << QString();
    QTest::newRow("no such filing") << QStringList{"--anno", "2007", "--progressivo", "2"} << QString() << 2
                                    << QString() << "Denuncia n. 2 / 2007 non trovata.\n";
    QTest::newRow("no year") << QStringList{"--progressivo", "1"} << QString() << 2 << QString()
                             << "uso: zolctl verifica CARTELLA --anno ANNO --progressivo N\n";
}

// zolctl verifica: one problem per line, exit 0 when none, 1 when some, 2 on error; nothing is
// written to the archive.
void TestVerificaDenuncia::commandLine()
{
    QFETCH(QStringList, options);
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ArchiveFixture a;
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    a.completeFiling(2007, 1, "45/2007");
    if (!change.isEmpty())
        {
            // The change is applied like the damage in damagedFilings, skipping when the server
            // refuses the value.
            const bool planted = a.exec(change) >= 0;
            if (!planted && test::serverRefusedValue(a.dm().db()))
                QSKIP(test::kServerHoldsNoSuchValue);
            QVERIFY2(planted, qPrintable(a.errorString()));
        }
    QString error;
    // zolctl runs as a separate process, so the Ente settings must be written to the archive's
    // settings file for it to read them.
    QVERIFY2(writeSettingsFile(a.dm().settingsFile(), a.dm().EnteSettings, &error), qPrintable(error));

    QProcess p;
    p.start(QStringLiteral(ZOLCTL_PATH), QStringList{"verifica", a.folder().path()} + options);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
    // Only the end of standard error is compared, which leaves room for anything printed before
    // it.
    if (!err.isEmpty())
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).endsWith(err), qPrintable(err));
    QCOMPARE(p.exitCode(), exitCode);
    // The filing keeps STATO 'A' after every run, because the command only checks.
    QCOMPARE(a.scalar("SELECT STATO FROM DENUNCE").toString(), QStringLiteral("A"));
}

QTEST_GUILESS_MAIN(TestVerificaDenuncia)
#include "tst_VerificaDenuncia.moc"
