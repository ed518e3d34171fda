// zolctl validate: checks a transmission file; zolctl generate: writes the file of a filing.
#include "archive/Tdm.h"
#include "cli/BatchInteraction.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "transmission/TransmissionFile.h"
#include "transmission/TransmissionValidator.h"

namespace zol::cli {
namespace {

// Exit codes: 2 for a wrong argument count or a file that the validator could not read at all, 1
// for a file that was read but has problems (each problem line goes to standard output), and 0 for
// a valid file, with its summary printed.
int runValidate(const QStringList& args)
{
    if (args.size() != 1) {
        err() << "uso: zolctl validate FILE\n";
        return 2;
    }
    TransmissionValidator v;
    if (!v.validateFile(args.first())) {
        err() << v.errorString() << "\n";
        return 2;
    }
    if (!v.isValid()) {
        for (const QString& line : v.problemLines())
            out() << line << "\n";
        return 1;
    }
    out() << v.summary() << "\n";
    return 0;
}

// Exit codes: 2 for a bad command line, and 1 when the archive cannot be opened, the filing is not
// found or no file is written; on success the path of the written file is printed.
int runGenerate(const QStringList& arguments)
{
    // A copy is needed because takeServerOption removes "--server DSN" from the list it is given.
    QStringList args = arguments;
    std::optional<ServerParams> server;
    if (!takeServerOption(&args, &server))
        return 2;
    QString folder;
    int anno = 0, progressivo = 0;
    bool continua = false;
    bool ok = true;
    // The loop stops at the first bad argument. That can be a non-numeric value, an unknown
    // option, a second folder, or a trailing "--anno" or "--progressivo" with no value, which
    // falls through to the last branch.
    for (int i = 0; i < args.size() && ok; ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--anno") && i + 1 < args.size())
            anno = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--progressivo") && i + 1 < args.size())
            progressivo = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--continua"))
            continua = true;
        else if (folder.isEmpty() && !a.startsWith(QLatin1String("--")))
            folder = a;
        else
            ok = false;
    }
    // With --server the current folder is the program folder.
    if (server && folder.isEmpty())
        folder = currentProgramFolder();
    // Year and number must both be given and be positive, so "--anno 2024" alone is refused here.
    if (!ok || folder.isEmpty() || anno <= 0 || progressivo <= 0) {
        err() << "uso: zolctl generate CARTELLA --anno ANNO --progressivo N [--continua]\n";
        return 2;
    }

    // The batch interaction answers the question about continuing with Yes only when --continua
    // was given, and No otherwise.
    BatchInteraction batch(err());
    InteractionGuard guard(&batch);
    batch.setAnswer(TransmissionText::kContinueQuestion, continua ? Interaction::Yes : Interaction::No);

    Tdm dm(folder);
    if (server)
        dm.useServer(*server);
    dm.DataModuleCreate();
    // The filings table must be open after start-up; otherwise there is nothing to search.
    if (!dm.startError().isEmpty() || !dm.ttDENUNCE.isActive())
        return 1;
    bool found = false;
    // The scan stops on the matching row and does not advance past it. This leaves ttDENUNCE
    // positioned on the requested filing inside dm, which is what gets passed on.
    for (dm.ttDENUNCE.first(); !dm.ttDENUNCE.eof() && !found;) {
        found = dm.ttDENUNCE.integer(QStringLiteral("ANNO")) == anno &&
                dm.ttDENUNCE.integer(QStringLiteral("PROGRESSIVO")) == progressivo;
        if (!found)
            dm.ttDENUNCE.next();
    }
    if (!found) {
        err() << QStringLiteral("Denuncia n. %1 / %2 non trovata.").arg(progressivo).arg(anno) << "\n";
        return 1;
    }
    // The requests table is moved to its first row before generation starts.
    dm.ttRICHIESTE.first();
    const TransmissionResult result = CreaFileTrasmissione(dm);
    if (!result.written)
        return 1;
    out() << result.path << "\n";
    return 0;
}

} // namespace

ZOL_CLI_COMMAND("validate", "validate FILE", runValidate);
ZOL_CLI_COMMAND("generate",
                "generate CARTELLA --anno ANNO --progressivo N [--continua]\n"
                "  zolctl generate --server DSN --anno ANNO --progressivo N [--continua]\n"
                "                     (con --server la cartella corrente fa da cartella del programma: ZOL.INI,\n"
                "                     Trasmissioni)",
                runGenerate);

} // namespace zol::cli
