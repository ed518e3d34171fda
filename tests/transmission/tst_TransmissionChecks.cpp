/*
 * Calls the transmission check functions directly on data built in memory, with no archive, and
 * compares the texts and field names of the problems they collect. A TransmissionProblems list in
 * CollectAll mode gathers every problem across successive calls, while one in StopAtFirst mode
 * keeps only the first. The same request data gives the same first text in both modes. Problems of
 * a request carry its protocol, and problems of the filing header carry none.
 */
#include "transmission/TransmissionChecks.h"

#include <QTest>

using namespace zol;
using namespace zol::TransmissionChecks;

namespace {

// A valid person applicant except for the sex, which is stored in lower case; the request check
// reports it first.
SoggettoData person()
{
    SoggettoData p;
    p.tipo = QStringLiteral("P");
    p.cf = QStringLiteral("RSSMRA80A01H501U");
    p.cognome = QStringLiteral("ROSSI");
    p.nome = QStringLiteral("MARIO");
    p.sesso = QStringLiteral("m");
    p.dnascita = QDate(1980, 1, 1);
    p.codiceComune = QStringLiteral("H501");
    return p;
}

// A request with a fault in several of its fields, in the order of the record.
RichiestaData faultyRequest()
{
    RichiestaData r;
    r.tipoRec = QStringLiteral("1");
    r.qualificaRichiedente = QStringLiteral("9");
    r.numeroProtocollo = QStringLiteral("45/2007");
    // A tipologiaRichiesta of 0 draws no problem. The tipologia of the intervention is left unset
    // and is reported as missing, and dataFine is valid.
    r.tipologiaRichiesta = QStringLiteral("0");
    // unreadableValue keeps the stored text, so the messages can quote abc and 2007-02-30 exactly
    // as they were stored.
    r.dataPresentazione = StoredDate::unreadableValue(QStringLiteral("abc"));
    r.dataInizio = StoredDate::unreadableValue(QStringLiteral("2007-02-30"));
    r.dataFine = QDate(2008, 1, 1);
    r.indirizzo = QStringLiteral("VIA\tROMA");
    return r;
}

// Gives the field names of the problems in order. Any problem whose protocol is not 45/2007 adds
// an extra entry, so a wrong protocol shows up as a mismatch in the comparison.
QStringList fieldsOf(const TransmissionProblems& problems)
{
    QStringList out;
    for (const TransmissionProblem& p : problems.list()) {
        out << p.field;
        if (p.protocollo != QLatin1String("45/2007"))
            out << QStringLiteral("wrong protocol: ") + p.protocollo;
    }
    return out;
}

} // namespace

// The checks of a whole filing list every problem of a request; the generation stops at the
// first. Both see the same problems in the same words.
class TestTransmissionChecks : public QObject
{
    Q_OBJECT
private slots:
    void collectsEveryProblemOrStopsAtTheFirst();
    void startDateOfADiaIsNotLookedAt();
    void filingAndEnte();
};

void TestTransmissionChecks::collectsEveryProblemOrStopsAtTheFirst()
{
    const QString p = QStringLiteral("Protocollo n.45/2007: ");
    const QStringList texts{p + "sesso del richiedente non valido (m)",
                            p + "qualifica del richiedente non valida (9)",
                            p + "tipologia di intervento mancante",
                            p + "data di presentazione non valida (abc)",
                            p + "data di inizio lavori non valida (2007-02-30)",
                            p + "indirizzo contiene un carattere di controllo (0x09)"};

    // Six problems in the order of the record: sex, qualifica, tipologia, two dates, and the tab
    // in the address.
    TransmissionProblems all(TransmissionProblems::CollectAll);
    checkRichiesta(faultyRequest(), person(), all);
    QCOMPARE(all.texts(), texts);
    QCOMPARE(fieldsOf(all), (QStringList{"PERS_SESSO", "QUALIFICA_RICHIEDENTE", "TIPOLOGIA_INTERVENTO",
                                         "DATA_PRESENTAZIONE", "DATA_INIZIO", "INDIRIZZO"}));

    TransmissionProblems first(TransmissionProblems::StopAtFirst);
    checkRichiesta(faultyRequest(), person(), first);
    // StopAtFirst keeps only the sex problem, worded as in the full list.
    QCOMPARE(first.texts(), texts.mid(0, 1));

    // The children of the same request, into the same list.
    const ChildKey key{person().cf, QStringLiteral("45/2007")};
    // These are appended to the list that already holds the request's six problems, which is why
    // the comparison reads from index six onwards. The key's protocol is what prefixes these
    // texts.
    checkCatasto(key, CatastoData{"T", "", "12", "3456789", "", "X", ""}, all);
    // A codice fiscale with a wrong check character and an albo of 7; each is reported on its own.
    ProfessionistaData prof{QStringLiteral("BNCNNA75H45F205B"), qlonglong(7), QStringLiteral("MI"), QString()};
    checkProfessionista(key, prof, QStringLiteral("1"), all);
    QCOMPARE(all.texts().mid(texts.size()),
             (QStringList{p + "particella più lunga di 5 caratteri (3456789)", p + "tipo di particella non valido (X)",
                          p + "codice fiscale del professionista non valido (BNCNNA75H45F205B)",
                          p + "albo del professionista non valido (7)"}));
}

void TestTransmissionChecks::startDateOfADiaIsNotLookedAt()
{
    // With tipoRec 2 the start date is skipped, so the six problems drop to five.
    RichiestaData dia = faultyRequest();
    dia.tipoRec = QStringLiteral("2");
    TransmissionProblems all(TransmissionProblems::CollectAll);
    checkRichiesta(dia, person(), all);
    QVERIFY(!fieldsOf(all).contains("DATA_INIZIO"));
    QCOMPARE(all.list().size(), 5);
}

void TestTransmissionChecks::filingAndEnte()
{
    TEnteSettings ente;
    ente.CODICEFISCALE = QStringLiteral("80012340285");
    ente.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO\tTERME");
    ente.BELFIORE = QStringLiteral("A001");
    TransmissionProblems all(TransmissionProblems::CollectAll);
    // The year is given once as text and once as zero. Each call also reports the tab in the
    // denomination again, so four problems collect in all.
    checkTesta(ente, QStringLiteral("abc"), all);
    checkTesta(ente, 0, all);
    QCOMPARE(all.texts(), (QStringList{"Anno della denuncia non valido (abc)",
                                       "Denominazione dell'Ente contiene un carattere di controllo (0x09)",
                                       "Anno della denuncia non valido (0)",
                                       "Denominazione dell'Ente contiene un carattere di controllo (0x09)"}));
    // Header problems belong to no request: the protocol is empty, and the year's field is ANNO.
    QCOMPARE(all.list().first().protocollo, QString());
    QCOMPARE(all.list().first().field, QStringLiteral("ANNO"));
}

QTEST_GUILESS_MAIN(TestTransmissionChecks)
#include "tst_TransmissionChecks.moc"
