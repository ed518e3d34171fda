/*
 * Works out which problems keep a request from being saved, reading only a RequestFacts snapshot
 * and never the archive. Each stage returns its problem labels in a fixed order, or an empty list
 * when there are none. The caller shows them under requestProblemsHeading(). Stage 2 calls
 * firstIncompleteCadastralUnit only when there is at least one unit, so an empty list gets its own
 * message instead of "Dati catastali incompleti".
 */
#include "requests/RequestChecks.h"

namespace zol {

namespace {

// A date "after day zero": the archive's empty dates and the zero date of old archives count
// as missing.
bool isRealDate(const QDate& d)
{
    // An invalid date counts as missing, and so does any date up to and including 1899-12-30;
    // 1899-12-31 is the first date that passes.
    return d.isValid() && d > QDate(1899, 12, 30);
}

} // namespace

// Only the space character is removed, so tabs and other white space stay. For example, "  AB C "
// gives "AB C".
QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    // The second loop stops at b, so a string of only blanks ends with e == b and mid returns an
    // empty string.
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString requestProblemsHeading()
{
    return QStringLiteral("I seguenti campi sono stati omessi o sono errati:");
}

QStringList requestStage1Problems(const RequestFacts& r)
{
    QStringList p;
    // Zero or a negative id counts as no applicant chosen.
    if (r.idRichiedente <= 0)
        p << QStringLiteral("Richiedente");
    if (r.qualificaRichiedente.isEmpty())
        p << QStringLiteral("Qualifica Richiedente");
    if (r.tipologiaIntervento.isEmpty())
        p << QStringLiteral("Tipologia intervento");
    // A protocol number made only of blanks counts as missing; the coded fields are checked as
    // stored, without trimming.
    if (trimBlanks(r.numeroProtocollo).isEmpty())
        p << QStringLiteral("Numero protocollo");
    if (r.tipologiaRichiesta.isEmpty())
        p << QStringLiteral("Tipologia richiesta");
    return p;
}

QStringList requestStage2Problems(const RequestFacts& r, bool startDateRequired)
{
    QStringList p;
    if (!isRealDate(r.dataPresentazione))
        p << QStringLiteral("Data presentazione");
    if (startDateRequired && !isRealDate(r.dataInizio))
        p << QStringLiteral("Data inizio lavori");
    if (trimBlanks(r.indirizzo).isEmpty())
        p << QStringLiteral("Indirizzo");
    if (r.beneficiari <= 0)
        p << QStringLiteral("Deve essere inserito almeno un soggetto beneficiario");
    if (r.professionisti <= 0)
        p << QStringLiteral("Deve essere inserito almeno un professionista");
    if (r.catasto.isEmpty())
        p << QStringLiteral("Deve essere inserito almeno un riferimento catastale");
    else if (firstIncompleteCadastralUnit(r.catasto) >= 0)
        p << QStringLiteral("Dati catastali incompleti");
    return p;
}

int firstIncompleteCadastralUnit(const QList<CadastralUnitFacts>& units)
{
    for (int i = 0; i < units.size(); ++i) {
        const CadastralUnitFacts& u = units.at(i);
        if (u.tipoUnita.isEmpty() || u.foglio.isEmpty() || u.particella.isEmpty())
            return i;
    }
    return -1;
}

} // namespace zol
