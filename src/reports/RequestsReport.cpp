/*
 * Builds the print job for the requests report. Helpers read id/name lists from the registry
 * tables for the choice dialog. requestsSelection turns the user's choices into SQL, named
 * parameters and a readable criteria text, and requestsReport opens that query on dm.Q1. It then
 * fills a ReportRequest with variables, the master query and a template path. PrintRichieste
 * checks the tables, builds the request, installs the report functions and opens the preview.
 */
#include "reports/RequestsReport.h"

#include "archive/Tdm.h"
#include "filings/FilingYears.h"
#include "reports/ReportFunctions.h"

namespace zol {

namespace {

// Reads the id from column 0, the text from column 1 and, when the query has more than two
// columns, a name from column 2. On a prepare error or a step error it sets *error and returns an
// empty list.
QList<ReportChoice> choices(Tdm& dm, const QString& sql, QString* error)
{
    QList<ReportChoice> out;
    Statement s = dm.db().prepare(sql);
    if (!s.isValid()) {
        *error = dm.db().error().text;
        return out;
    }
    const bool withName = s.columnCount() > 2;
    while (s.step())
        out.append({s.value(0).toLongLong(), s.value(1).toString(), withName ? s.value(2).toString() : QString()});
    if (s.error().isError()) {
        *error = s.error().text;
        // Rows already read are dropped, so the caller never gets a partial list.
        out.clear();
    }
    return out;
}

} // namespace

QList<ReportChoice> applicantChoices(Tdm& dm, QString* error)
{
    // CDENOM as the registry's view shows it.
    return choices(dm,
                   QStringLiteral("SELECT ID_RICHIEDENTE, CASE WHEN TIPO_RICHIEDENTE = 'P' THEN "
                                  "COALESCE(PERS_COGNOME, '') || ' ' || COALESCE(PERS_NOME, '') ELSE "
                                  "COALESCE(AZ_DENOMINAZIONE, '') END AS CDENOM FROM RICHIEDENTI "
                                  "ORDER BY CDENOM, ID_RICHIEDENTE"),
                   error);
}

QList<ReportChoice> professionalChoices(Tdm& dm, QString* error)
{
    // Three columns, so choices fills the name field as well.
    return choices(dm,
                   QStringLiteral("SELECT ID_PROFESSIONISTA, COALESCE(COGNOME, ''), COALESCE(NOME, '') FROM "
                                  "PROFESSIONISTI ORDER BY COGNOME, NOME, ID_PROFESSIONISTA"),
                   error);
}

QList<ReportChoice> companyChoices(Tdm& dm, QString* error)
{
    return choices(dm,
                   QStringLiteral("SELECT ID_IMPRESA, COALESCE(DENOMINAZIONE, '') FROM IMPRESE "
                                  "ORDER BY DENOMINAZIONE, ID_IMPRESA"),
                   error);
}

QList<int> reportYears()
{
    QList<int> years;
    // Both ends of the range are included.
    for (int y = FilingYears::first; y <= FilingYears::last; ++y)
        years << y;
    return years;
}

RequestsSelection requestsSelection(const RequestsReportChoices& c)
{
    RequestsSelection s;
    // The fixed ID_RICHIESTA > 0 condition lets every filter below be appended with "and".
    QStringList lines{QStringLiteral("select R.* from RICHIESTE R"),
                      QStringLiteral("join DENUNCE D on (R.ID_DENUNCIA = D.ID_DENUNCIA)"),
                      QStringLiteral("where (ID_RICHIESTA > 0)")};
    // The year is one of the dialog's own numbers: written into the statement as the number it is.
    if (c.anno != 0)
        lines << QStringLiteral("and (D.ANNO = %1)").arg(c.anno);
    // Any value other than 1 or 2 adds no type filter.
    if (c.tipoRichieste == 1)
        lines << QStringLiteral("and (R.TIPO_REC = '1')");
    else if (c.tipoRichieste == 2)
        lines << QStringLiteral("and (R.TIPO_REC = '2')");

    // The applicant id is bound as :idr. ruoloBeneficiario switches the match from the request's
    // own applicant to the BENEFICIARI table.
    if (c.richiedenteChosen && c.idRichiedente > 0) {
        if (!c.ruoloBeneficiario) {
            lines << QStringLiteral("and (R.ID_RICHIEDENTE = :idr)");
            s.criteri += QStringLiteral("(Ha come richiedente ") + c.richiedenteNome + QStringLiteral(") ");
        } else {
            lines << QStringLiteral("and (R.ID_RICHIESTA in (select distinct ID_RICHIESTA from BENEFICIARI where "
                                    "ID_RICHIEDENTE = :idr))");
            s.criteri += QStringLiteral("(Ha ") + c.richiedenteNome + QStringLiteral(" tra i beneficiari) ");
        }
        s.params.insert(QStringLiteral(":idr"), c.idRichiedente);
    }
    // The criteria text is added even when the id is not positive; only the SQL filter is skipped.
    if (c.professionistaChosen) {
        if (c.idProfessionista > 0) {
            lines << QStringLiteral("and (R.ID_RICHIESTA in (select distinct ID_RICHIESTA from MDPROF where "
                                    "ID_PROFESSIONISTA = :idp))");
            // MDPROF keeps the professional's id as text.
            s.params.insert(QStringLiteral(":idp"), QString::number(c.idProfessionista));
        }
        s.criteri += QStringLiteral("(Ha ") + c.professionistaCognome + QLatin1Char(' ') + c.professionistaNome +
                     QStringLiteral(" tra i professionisti) ");
    }
    if (c.impresaChosen) {
        if (c.idImpresa > 0) {
            lines << QStringLiteral("and (R.ID_RICHIESTA in (select distinct ID_RICHIESTA from MDIMPR where "
                                    "ID_IMPRESA = :idi))");
            s.params.insert(QStringLiteral(":idi"), c.idImpresa);
        }
        s.criteri += QStringLiteral("(Ha ") + c.impresaNome + QStringLiteral(" tra le imprese esecutrici) ");
    }
    s.sql = lines.join(QLatin1Char('\n'));
    return s;
}

bool requestsReport(Tdm& dm, const RequestsReportChoices& c, ReportRequest* request, QString* error)
{
    const RequestsSelection s = requestsSelection(c);
    // The request keeps a pointer to dm.Q1, so Q1 holds the rows that the report reads.
    Query& q = dm.Q1;
    q.setSql(s.sql);
    for (auto it = s.params.constBegin(); it != s.params.constEnd(); ++it)
        q.setParam(it.key(), it.value());
    if (!q.open()) {
        *error = q.errorString();
        return false;
    }
    ReportRequest& r = *request;
    // The request is reset only after the query opens; on failure it is left untouched.
    r = ReportRequest();
    r.variables.insert(QStringLiteral("ENTE"), dm.EnteSettings.DENOMINAZIONE);
    r.variables.insert(QStringLiteral("ANNUALITA"),
                       c.anno == 0 ? QStringLiteral("TUTTE") : QString::number(c.anno));
    QString tipodoc = QStringLiteral("TUTTI");
    if (c.tipoRichieste == 1)
        tipodoc = QStringLiteral("Permessi a costruire, altro...");
    else if (c.tipoRichieste == 2)
        tipodoc = QStringLiteral("Denuncia Inizio Attività");
    r.variables.insert(QStringLiteral("TIPODOC"), tipodoc);
    r.variables.insert(QStringLiteral("CRITERI"), s.criteri);
    r.master = &q;
    // 'D' selects the detail template; any other value selects the list template.
    r.templatePath = dm.ProgramFolder() + (c.tipoReport == QLatin1Char('D') ? QStringLiteral("richieste_dettaglio.frf")
                                                                          : QStringLiteral("richieste_elenco.frf"));
    return true;
}

bool PrintRichieste(Tdm& dm, const RequestsReportChoices& c)
{
    if (!dm.requireTables(Tdm::tableNames()))
        return false;
    ReportRequest request;
    QString error;
    if (!requestsReport(dm, c, &request, &error)) {
        ui().error(error);
        return false;
    }
    // The report functions are installed before the preview runs the template.
    installReportFunctions(dm);
    return ui().previewReport(request);
}

} // namespace zol
