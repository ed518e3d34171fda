// zolctl verifica: lists every problem of a filing that would stop or trouble the creation of its
// transmission file, one per line; writes nothing.
#include "archive/Tdm.h"
#include "cli/BatchInteraction.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "transmission/VerificaDenuncia.h"

namespace zol::cli {
namespace {

// Unlike generate, every failure to run (usage, connection, filing not found, check not completed)
// returns 2. Found problems return 1, and a clean filing returns 0.
int runVerifica(const QStringList& arguments)
{
    QStringList args = arguments;
    std::optional<ServerParams> server;
    if (!takeServerOption(&args, &server))
        return 2;
    QString folder;
    int anno = 0, progressivo = 0;
    bool ok = true;
    // Same parsing as generate without --continua: the loop stops at the first bad argument or
    // value.
    for (int i = 0; i < args.size() && ok; ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--anno") && i + 1 < args.size())
            anno = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--progressivo") && i + 1 < args.size())
            progressivo = args.at(++i).toInt(&ok);
        else if (folder.isEmpty() && !a.startsWith(QLatin1String("--")))
            folder = a;
        else
            ok = false;
    }
    // With --server the current folder is the program folder.
    if (server && folder.isEmpty())
        folder = currentProgramFolder();
    if (!ok || folder.isEmpty() || anno <= 0 || progressivo <= 0) {
        err() << "uso: zolctl verifica CARTELLA --anno ANNO --progressivo N\n";
        return 2;
    }

    BatchInteraction batch(err());
    InteractionGuard guard(&batch);
    Tdm dm(folder);
    if (server)
        dm.useServer(*server);
    dm.DataModuleCreate();
    // Only a working connection is required here. The filing is looked up with a direct query
    // rather than through the filings table's cursor.
    if (!dm.startError().isEmpty() || !dm.isConnected())
        return 2;
    // When several filings share a year and number, ordering by ID_DENUNCIA makes the first row,
    // the lowest id, the one checked. No row gives a null value.
    const QVariant id = dm.db().scalar(
        QStringLiteral("SELECT ID_DENUNCIA FROM DENUNCE WHERE ANNO = ? AND PROGRESSIVO = ? ORDER BY ID_DENUNCIA"),
        {anno, progressivo});
    if (id.isNull()) {
        err() << QStringLiteral("Denuncia n. %1 / %2 non trovata.").arg(progressivo).arg(anno) << "\n";
        return 2;
    }
    const FilingCheck check = VerificaDenuncia(dm, id.toLongLong());
    if (!check.done) {
        err() << check.error << "\n";
        return 2;
    }
    if (check.problems.isEmpty()) {
        out() << kFilingCheckClean << "\n";
        return 0;
    }
    // A problem's text may span several lines, so newlines become spaces to keep one problem per
    // output line.
    for (const FilingProblem& p : check.problems)
        out() << QString(p.line()).replace(QLatin1Char('\n'), QLatin1Char(' ')) << "\n";
    return 1;
}

} // namespace

ZOL_CLI_COMMAND("verifica",
                "verifica CARTELLA --anno ANNO --progressivo N\n"
                "  zolctl verifica --server DSN --anno ANNO --progressivo N",
                runVerifica);

} // namespace zol::cli
