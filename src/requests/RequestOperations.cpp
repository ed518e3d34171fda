/*
 * Links the request entry to the archive: it checks the length of quick-search codes, looks up
 * registry entries by code, asks before a delete and gathers the RequestFacts that the checks
 * read. findRegistryEntry and tipoRichiedente run named Query objects with bound parameters.
 * CatastoComplete and currentRequestFacts both read the ttCATASTO rows through the same
 * cadastralUnits helper, so they judge the same fields. CatastoComplete also moves ttCATASTO to
 * the first incomplete unit, and that move is visible to every view on that table.
 */
#include "requests/RequestOperations.h"

#include "archive/Query.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "requests/RequestChecks.h"

namespace zol {

bool quickSearchLengthAccepted(QuickSearchKind kind, const QString& code)
{
    // The length is counted after trimBlanks. For example, "  12345678901 " counts as 11
    // characters, so it is accepted for Impresa and Richiedente.
    const qsizetype n = trimBlanks(code).size();
    switch (kind) {
    case QuickSearchKind::Richiedente:
        return n == 11 || n == 16;
    case QuickSearchKind::Professionista:
        return n == 16;
    case QuickSearchKind::Impresa:
        return n == 11;
    }
    // This is reached only for a value outside the enum.
    return false;
}

QString quickSearchInvalidMessage(QuickSearchKind kind)
{
    switch (kind) {
    case QuickSearchKind::Richiedente:
        return QStringLiteral("Il Codice Fiscale del Richiedente inserito non è valido");
    case QuickSearchKind::Professionista:
        return QStringLiteral("Il Codice Fiscale del Professionista inserito non è valido");
    case QuickSearchKind::Impresa:
        return QStringLiteral("La partita IVA dell'Impresa esecutrice inserita non è valida");
    }
    return {};
}

RegistryMatch findRegistryEntry(Tdm& dm, QuickSearchKind kind, const QString& code)
{
    RegistryMatch m;
    // Each query puts the id in column 0 and the municipality in column 1, so the reading below is
    // the same for all three. Applicants and professionals select a literal 0 there; for companies
    // COALESCE turns a missing municipality into 0.
    Query q(&dm, QStringLiteral("qRicercaCodice"));
    switch (kind) {
    case QuickSearchKind::Richiedente:
        q.setSql(QStringLiteral("SELECT ID_RICHIEDENTE, 0 FROM RICHIEDENTI WHERE PERS_CF = :code "
                                "ORDER BY ID_RICHIEDENTE"));
        break;
    case QuickSearchKind::Professionista:
        q.setSql(QStringLiteral("SELECT ID_PROFESSIONISTA, 0 FROM PROFESSIONISTI WHERE CODICE_FISCALE = :code "
                                "ORDER BY ID_PROFESSIONISTA"));
        break;
    case QuickSearchKind::Impresa:
        q.setSql(QStringLiteral("SELECT ID_IMPRESA, COALESCE(ID_COMUNE, 0) FROM IMPRESE WHERE PARTITA_IVA = :code "
                                "ORDER BY ID_IMPRESA"));
        break;
    }
    // The code is bound exactly as given, and the comparison is exact; autosearch passes it
    // already trimmed.
    q.setParam(QStringLiteral("code"), code);
    if (!q.open()) {
        // A failed open returns found false with the reason in error. An empty error with found
        // false means the code is simply not there.
        m.error = q.errorString();
        return m;
    }
    if (q.isEmpty())
        return m;
    // Because of ORDER BY, row 0 is the lowest id when several entries share the code.
    q.first();
    m.found = true;
    m.id = q.valueAt(0, 0).toLongLong();
    m.idComune = q.valueAt(0, 1).toLongLong();
    return m;
}

bool ConfirmItemDelete()
{
    return ui().message(QStringLiteral("Eliminazione"), QStringLiteral("Si desidera eliminare la voce selezionata ?"),
                        Interaction::Icon::Information, Interaction::Yes | Interaction::No,
                        Interaction::No) == Interaction::Yes;
}

namespace {

QList<CadastralUnitFacts> cadastralUnits(Tdm& dm)
{
    QList<CadastralUnitFacts> units;
    // Field indexes are looked up once by name, then each row is read. toString turns a null into
    // an empty text, which the check treats as missing.
    Table& c = dm.ttCATASTO;
    const int tipo = c.fieldIndex(QStringLiteral("TIPO_UNITA"));
    const int foglio = c.fieldIndex(QStringLiteral("FOGLIO"));
    const int particella = c.fieldIndex(QStringLiteral("PARTICELLA"));
    for (int i = 0; i < c.rowCount(); ++i)
        units.append({c.valueAt(i, tipo).toString(), c.valueAt(i, foglio).toString(),
                      c.valueAt(i, particella).toString()});
    return units;
}

} // namespace

bool CatastoComplete(Tdm& dm)
{
    const int first = firstIncompleteCadastralUnit(cadastralUnits(dm));
    if (first < 0)
        return true;
    // The incomplete unit becomes the current row, so the list shows the user which unit to
    // complete.
    dm.ttCATASTO.moveTo(first);
    return false;
}

QString tipoRichiedente(Tdm& dm, qlonglong idRichiedente)
{
    Query q(&dm, QStringLiteral("qTipoRichiedente"));
    q.setSql(QStringLiteral("SELECT TIPO_RICHIEDENTE FROM RICHIEDENTI WHERE ID_RICHIEDENTE = :id"));
    q.setParam(QStringLiteral("id"), idRichiedente);
    // A failed query and an unknown applicant both give an empty text.
    if (!q.open() || q.isEmpty())
        return {};
    return q.valueAt(0, 0).toString();
}

RequestFacts currentRequestFacts(Tdm& dm)
{
    Table& r = dm.ttRICHIESTE;
    RequestFacts f;
    f.idRichiedente = r.integer(QStringLiteral("ID_RICHIEDENTE"));
    f.qualificaRichiedente = r.text(QStringLiteral("QUALIFICA_RICHIEDENTE"));
    f.tipologiaIntervento = r.text(QStringLiteral("TIPOLOGIA_INTERVENTO"));
    f.numeroProtocollo = r.text(QStringLiteral("NUMERO_PROTOCOLLO"));
    f.tipologiaRichiesta = r.text(QStringLiteral("TIPOLOGIA_RICHIESTA"));
    f.tipoRec = r.text(QStringLiteral("TIPO_REC"));
    // toDate on a null value gives an invalid QDate, which the checks treat as missing.
    f.dataPresentazione = r.value(QStringLiteral("DATA_PRESENTAZIONE")).toDate();
    f.dataInizio = r.value(QStringLiteral("DATA_INIZIO")).toDate();
    f.indirizzo = r.text(QStringLiteral("INDIRIZZO"));
    // The counts are the rows the link views currently hold.
    f.beneficiari = dm.ttBENEFICIARI.rowCount();
    f.professionisti = dm.ttMDPROF.rowCount();
    f.catasto = cadastralUnits(dm);
    return f;
}

} // namespace zol
