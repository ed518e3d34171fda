// zolctl render: a catalogue template on the archive of a program folder, to a PDF file.
#include "archive/Tdm.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "interaction/Interaction.h"
#include "reports/PrintRoutines.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFunctions.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QDir>
#include <QFileInfo>

namespace zol::cli {
namespace {

// Used for the registered help text and for the usage error. It is prefixed with "uso: zolctl "
// only on the error path.
const char* const kUsage = "render CARTELLA MODELLO --pdf FILE [--denuncia ID]   stampa un modello del catalogo "
                           "sull'archivio della cartella in un file PDF\n"
                           "  zolctl render --server DSN MODELLO --pdf FILE [--denuncia ID]\n"
                           "                     lo stesso sull'archivio del server (modelli della cartella corrente)";

// The batch side of the seam: messages go to the terminal, the preview goes to the PDF file.
class RenderInteraction : public QuietInteraction
{
public:
    explicit RenderInteraction(const QString& pdfPath) : m_pdf(pdfPath) {}

    int message(const QString&, const QString& text, Icon icon, int, int defaultButton) override
    {
        (icon == Icon::Error ? err() : out()) << text << "\n";
        // A message without a default button answers Ok, so callers that wait for a button still
        // get one.
        return defaultButton == NoButton ? Ok : defaultButton;
    }
    bool previewReport(const ReportRequest& request) override
    {
        QString error;
        // Whatever the template produces is written straight to the PDF path. rendered holds the
        // outcome, and runRender later turns it into the exit code.
        rendered = renderReportToPdf(request, m_pdf, &error);
        if (!rendered)
            err() << error << "\n";
        // asked is set even when rendering fails. The problemi branch uses it to tell "no preview
        // was requested" apart from "a preview was attempted".
        asked = true;
        return rendered;
    }

    bool asked = false;
    bool rendered = false;

private:
    QString m_pdf;
};

// The templates this command accepts. runRender checks the name against this list before touching
// the folder or the archive.
const QStringList kCatalogue = {"denuncia.frf",         "richiedenti.frf",         "professionisti.frf", "Imprese.frf",
                                "richieste_elenco.frf", "richieste_dettaglio.frf", "problemi.frf"};

// The criteria print with every year, every type and no participant chosen.
bool printAllRequests(Tdm& dm, const QString& templateName)
{
    // A query of its own: the data module's scratch queries belong to the windows that name them.
    Query q(&dm, QStringLiteral("qRichieste"));
    // All requests joined to their filings. The only filter keeps rows with ID_RICHIESTA > 0,
    // matching the criteria print with nothing chosen.
    q.setSql(QStringLiteral("select R.* from RICHIESTE R\n"
                            "join DENUNCE D on (R.ID_DENUNCIA = D.ID_DENUNCIA)\n"
                            "where (ID_RICHIESTA > 0)"));
    if (!q.open()) {
        err() << q.errorString() << "\n";
        return false;
    }
    ReportRequest r;
    // The template is read from the program folder; with `--server` that is the current folder.
    r.templatePath = dm.ProgramFolder() + templateName;
    r.variables.insert(QStringLiteral("ENTE"), dm.EnteSettings.DENOMINAZIONE);
    r.variables.insert(QStringLiteral("ANNUALITA"), QStringLiteral("TUTTE"));
    r.variables.insert(QStringLiteral("TIPODOC"), QStringLiteral("TUTTI"));
    // CRITERI is empty because no participant criteria are applied.
    r.variables.insert(QStringLiteral("CRITERI"), QString());
    r.master = &q;
    installReportFunctions(dm);
    // ui() is the RenderInteraction installed by the guard in runRender, so this preview writes
    // the PDF.
    return ui().previewReport(r);
}

int runRender(const QStringList& args)
{
    QStringList rest = args;
    std::optional<ServerParams> server;
    // With --server the current folder is the program folder (its templates, its ZOL.INI).
    if (!takeServerOptionForFolder(&rest, &server))
        return 2;
    QString pdf, denuncia;
    // Each option is removed together with its value, leaving only the positional arguments.
    // Example: `A --pdf x.pdf B` leaves [A, B]. If an option is repeated, the later value wins.
    for (int i = 0; i < rest.size();) {
        const QString& a = rest.at(i);
        if ((a == QLatin1String("--pdf") || a == QLatin1String("--denuncia")) && i + 1 < rest.size()) {
            (a == QLatin1String("--pdf") ? pdf : denuncia) = rest.at(i + 1);
            rest.remove(i, 2);
        } else {
            ++i;
        }
    }
    // Exactly a folder and a template name must remain, and `--pdf` is required.
    if (rest.size() != 2 || pdf.isEmpty()) {
        err() << "uso: zolctl " << kUsage << "\n";
        return 2;
    }
    const QString folder = rest.at(0);
    const QString name = rest.at(1);
    if (!kCatalogue.contains(name)) {
        err() << "Modello sconosciuto: " << name << ". I modelli del catalogo sono: " << kCatalogue.join(", ") << ".\n";
        return 2;
    }
    if (!QFileInfo(folder).isDir()) {
        err() << "La cartella " << QDir::toNativeSeparators(folder) << " non esiste.\n";
        return 1;
    }
    // The absolute path is fixed before the data module starts, so any change of working directory
    // afterwards cannot move the output.
    const QString pdfPath = QFileInfo(pdf).absoluteFilePath();
    RenderInteraction batch(pdfPath);
    // While the guard lives, every interaction call in the print routines reaches batch.
    InteractionGuard guard(&batch);
    Tdm dm(QFileInfo(folder).absoluteFilePath());
    // The server must be chosen before DataModuleCreate opens the archive.
    if (server)
        dm.useServer(*server);
    dm.DataModuleCreate();
    // The start error is not printed here. It is assumed to have already gone out through the
    // interaction as a message.
    if (!dm.startError().isEmpty())
        return 1;
    if (name == QLatin1String("denuncia.frf")) {
        // The filing asked for, or the most recent one.
        Table& d = dm.ttDENUNCE;
        // With no ID, the comma expression moves to the last filing and then succeeds only if the
        // table has rows. A non-numeric ID converts to 0 and looks for that ID.
        const bool found = denuncia.isEmpty() ? (d.last(), !d.isEmpty())
                                              : d.locate(QStringLiteral("ID_DENUNCIA"), denuncia.toLongLong());
        if (!found) {
            err() << (denuncia.isEmpty() ? QStringLiteral("L'archivio non contiene denunce.")
                                         : QStringLiteral("Nessuna denuncia con ID_DENUNCIA %1.").arg(denuncia))
                  << "\n";
            return 1;
        }
        PrintDenuncia(dm);
    } else if (name == QLatin1String("richiedenti.frf")) {
        PrintRichiedenti(dm);
    } else if (name == QLatin1String("professionisti.frf")) {
        PrintProfessionisti(dm);
    } else if (name == QLatin1String("Imprese.frf")) {
        PrintImprese(dm);
    } else if (name == QLatin1String("problemi.frf")) {
        QString error;
        // An error text means the check failed, so the run exits with 1. Without an error text and
        // without any preview, the check found no one, and the empty list is still printed.
        if (!VerificaCodiciFiscali(dm, &error) && !batch.asked) {
            if (!error.isEmpty()) {
                err() << error << "\n";
                return 1;
            }
            // Nobody to list: the empty list, as the template shows it.
            ui().previewReport({dm.ProgramFolder() + name, {}, &dm.mtProblemi});
        }
    } else {
        // Covers richieste_elenco.frf and richieste_dettaglio.frf. The return value is ignored
        // because batch.rendered decides the exit code below.
        printAllRequests(dm, name);
    }
    dm.CloseTables();
    dm.closeConnection();
    // Exits with 1 whenever no PDF was written, including when a print routine ends without asking
    // for a preview.
    if (!batch.rendered)
        return 1;
    out() << "Stampa scritta in " << QDir::toNativeSeparators(pdfPath) << "\n";
    return 0;
}

} // namespace

static const bool registered = registerCommand({QStringLiteral("render"), QString::fromUtf8(kUsage), runRender, true});

} // namespace zol::cli
