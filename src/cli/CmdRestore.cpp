// zolctl restore: puts back the archive of a program folder from a backup, as "Ripristino dei
// dati" does once the user has confirmed it.
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "maintenance/ArchiveRestore.h"

#include <QDir>
#include <QFileInfo>

namespace zol::cli {
namespace {

int runRestore(const QStringList& args)
{
    if (args.size() != 2) {
        err() << "uso: zolctl restore CARTELLA FILE\n";
        return 2;
    }
    const QString folder = programFolderArgument(args.at(0));
    if (folder.isEmpty())
        return 1;
    ConfirmingInteraction batch;
    InteractionGuard guard(&batch);
    const QString zip = QDir::toNativeSeparators(QFileInfo(args.at(1)).absoluteFilePath());
    return restoreArchive(folder + QStringLiteral("dati/"), zip, stderrObserver()) ? 0 : 1;
}

} // namespace

ZOL_CLI_COMMAND("restore", "restore CARTELLA FILE    sostituisce l'archivio con quello salvato nel file ZIP",
                runRestore);

} // namespace zol::cli
