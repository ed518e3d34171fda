/*
 * Implements `zolctl init`, which creates a new program folder. It parses the folder and options,
 * checks that they go together, then builds one of two layouts. The default is a current empty
 * archive made by Installer. With `--layout 1.0` it builds the earliest layout, optionally filled
 * with sample requests by LegacySample. It returns 2 on bad usage, 1 when creation fails, and 0 on
 * success.
 */
#include "archive/Installer.h"
#include "cli/CliCommand.h"
#include "upgrade/LegacyLayout.h"
#include "upgrade/LegacySample.h"

#include <QDir>

namespace {

int runInit(const QStringList& args)
{
    using namespace zol::cli;
    const auto usage = [] {
        err() << "uso: zolctl init CARTELLA [--layout 1.0 [--richieste N] [--denunce N]]\n";
        return 2;
    };
    QString folder, layout;
    // filings starts at 1, so `--richieste N` alone produces samples with one filing.
    int requests = 0, filings = 1;
    bool ok = true;
    // The loop stops at the first bad argument or number, because toInt clears ok.
    for (int i = 0; i < args.size() && ok; ++i) {
        const QString& a = args.at(i);
        // An option given as the last argument, with no value after it, falls through to the final
        // else and is rejected.
        if (a == QLatin1String("--layout") && i + 1 < args.size())
            layout = args.at(++i);
        else if (a == QLatin1String("--richieste") && i + 1 < args.size())
            requests = args.at(++i).toInt(&ok);
        else if (a == QLatin1String("--denunce") && i + 1 < args.size())
            filings = args.at(++i).toInt(&ok);
        else if (folder.isEmpty() && !a.startsWith(QLatin1String("--")))
            folder = a;
        else
            ok = false;
    }
    const bool legacy = layout == QLatin1String("1.0");
    // Rejects any layout other than 1.0 and a filings count below 1. `--richieste` with a positive
    // N is also rejected unless the layout is 1.0. Example: `init X --richieste 3` returns usage,
    // exit 2. `init X --denunce 2` passes, but the count is unused on the non-legacy path.
    if (!ok || folder.isEmpty() || (!layout.isEmpty() && !legacy) || requests < 0 || filings < 1 ||
        (!legacy && requests > 0))
        return usage();
    QString error;
    if (legacy) {
        // An archive as the earliest versions left it, for trying the upgrade at the next start.
        if (!zol::LegacyLayout::createProgramFolder(folder, &error)) {
            err() << error << "\n";
            return 1;
        }
        // With N = 0 the legacy folder is left with its empty archive, and the sample filler is
        // not called.
        if (requests > 0) {
            zol::LegacySample::Options o;
            o.requests = requests;
            o.filings = filings;
            // The samples go into the dati subfolder of the folder just created.
            if (!zol::LegacySample::fill(QDir(folder).absoluteFilePath(QStringLiteral("dati")), o, &error)) {
                err() << error << "\n";
                return 1;
            }
        }
        out() << "Installazione con l'archivio delle prime versioni (1.0) creata in "
              << QDir::toNativeSeparators(QDir(folder).absolutePath()) << "\n";
        return 0;
    }
    if (!zol::Installer::createProgramFolder(folder, &error)) {
        err() << error << "\n";
        return 1;
    }
    out() << "Nuova installazione creata in " << QDir::toNativeSeparators(QDir(folder).absolutePath()) << "\n";
    return 0;
}

} // namespace

ZOL_CLI_COMMAND("init",
                "init CARTELLA [--layout 1.0 [--richieste N] [--denunce N]]\n"
                "                     crea una nuova cartella del programma con l'archivio vuoto; con --layout 1.0\n"
                "                     l'archivio delle prime versioni, con N richieste di esempio da aggiornare",
                runInit);
