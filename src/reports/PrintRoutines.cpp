/*
 * Builds the report requests of the filing print and of the three registry prints, and sends each
 * to the preview once the data module confirms the tables it needs. registryReport holds what they
 * share: the template path under the program folder, the ENTE variable taken from the entity
 * settings, and the master data set.
 */
#include "reports/PrintRoutines.h"

#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "reports/ReportFunctions.h"

namespace zol {

namespace {

ReportRequest registryReport(Tdm& dm, const char* templateName, Dataset* master)
{
    ReportRequest r;
    r.templatePath = dm.ProgramFolder() + QLatin1String(templateName);
    r.variables.insert(QStringLiteral("ENTE"), dm.EnteSettings.DENOMINAZIONE);
    r.master = master;
    return r;
}

bool preview(Tdm& dm, const ReportRequest& request)
{
    // The report functions are installed again with this data module before every preview.
    installReportFunctions(dm);
    return ui().previewReport(request);
}

} // namespace

ReportRequest denunciaReport(Tdm& dm)
{
    Table& d = dm.ttDENUNCE;
    // The filing print runs over the RICHIESTE data set, while its heading values come from the
    // current DENUNCE row. STATO is turned into a label by statoReportLabel.
    ReportRequest r = registryReport(dm, "denuncia.frf", &dm.ttRICHIESTE);
    r.variables.insert(QStringLiteral("NOME_DENUNCIA"), d.text(QStringLiteral("DESCRIZIONE")));
    r.variables.insert(QStringLiteral("ANNUALITA"), d.integer(QStringLiteral("ANNO")));
    r.variables.insert(QStringLiteral("PROGRESSIVO"), d.integer(QStringLiteral("PROGRESSIVO")));
    r.variables.insert(QStringLiteral("STATO"), statoReportLabel(d.value(QStringLiteral("STATO"))));
    return r;
}

ReportRequest richiedentiReport(Tdm& dm)
{
    return registryReport(dm, "richiedenti.frf", &dm.ttRICHIEDENTI);
}

ReportRequest professionistiReport(Tdm& dm)
{
    return registryReport(dm, "professionisti.frf", &dm.ttPROFESSIONISTI);
}

ReportRequest impreseReport(Tdm& dm)
{
    return registryReport(dm, "Imprese.frf", &dm.ttIMPRESE);
}

bool PrintDenuncia(Tdm& dm)
{
    // The filing print asks for every table in Tdm::tableNames(). The registry prints ask only for
    // their own table, and for two of them COMUNI as well.
    return dm.requireTables(Tdm::tableNames()) && preview(dm, denunciaReport(dm));
}

bool PrintRichiedenti(Tdm& dm)
{
    return dm.requireTables({QStringLiteral("RICHIEDENTI"), QStringLiteral("COMUNI")}) &&
           preview(dm, richiedentiReport(dm));
}

bool PrintProfessionisti(Tdm& dm)
{
    return dm.requireTables({QStringLiteral("PROFESSIONISTI")}) && preview(dm, professionistiReport(dm));
}

bool PrintImprese(Tdm& dm)
{
    return dm.requireTables({QStringLiteral("IMPRESE"), QStringLiteral("COMUNI")}) && preview(dm, impreseReport(dm));
}

} // namespace zol
