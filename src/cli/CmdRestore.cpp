// zolctl restore: puts back the archive of a program folder from a backup, as "Ripristino dei
// dati" does once the user has confirmed it.
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "maintenance/ArchiveRestore.h"

#include <QDir>
#include <QFileInfo>

namespace zol::cli {
namespace {

int runRestore(const QStringList& arguments)
{
    QStringList args = arguments;
    std::optional<ServerParams> server;
    if (!takeServerOptionForFolder(&args, &server)) // with --server no CARTELLA: the current folder
        return 2;
    if (args.size() != 2) {
        err() << "uso: zolctl restore CARTELLA FILE\n"
                 "     zolctl restore --server DSN FILE\n";
        return 2;
    }
    const QString folder = archiveFolderArgument(args.at(0), &server);
    if (folder.isEmpty())
        return 1;
    ConfirmingInteraction batch;
    InteractionGuard guard(&batch);
    const QString zip = QDir::toNativeSeparators(QFileInfo(args.at(1)).absoluteFilePath());
    return restoreArchive(folder + QStringLiteral("dati/"), zip, stderrObserver(), nullptr, server ? &*server : nullptr)
               ? 0
               : 1;
}

} // namespace

ZOL_CLI_COMMAND("restore",
                "restore CARTELLA FILE    sostituisce l'archivio con quello salvato nel file ZIP\n"
                "  zolctl restore --server DSN FILE\n"
                "                     sostituisce in una sola transazione le righe dell'archivio del server",
                runRestore);

} // namespace zol::cli
