// zolctl backup: the archive of a program folder into a zip file, as "Salvataggio dei dati" does.
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "maintenance/ArchiveBackup.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace zol::cli {
namespace {

int runBackup(const QStringList& arguments)
{
    QStringList args = arguments;
    std::optional<ServerParams> server;
    if (!takeServerOptionForFolder(&args, &server)) // with --server no CARTELLA: the current folder
        return 2;
    if (args.isEmpty() || args.size() > 2) {
        err() << "uso: zolctl backup CARTELLA [FILE]\n"
                 "     zolctl backup --server DSN [FILE]\n";
        return 2;
    }
    const QString folder = archiveFolderArgument(args.at(0), &server);
    if (folder.isEmpty())
        return 1;
    QString target;
    if (args.size() == 2) {
        target = QFileInfo(args.at(1)).absoluteFilePath();
    } else {
        // The name the window proposes, in the program folder's backups.
        const QString backups = folder + QStringLiteral("Salvataggi/");
        QDir().mkpath(backups);
        target = proposedBackupName(backups, QStringLiteral("ZOL"), QStringLiteral("ZIP"), true, QDate::currentDate());
    }
    ConfirmingInteraction batch;
    InteractionGuard guard(&batch);
    return backUpArchive(folder + QStringLiteral("dati/"), QDir::toNativeSeparators(target), stderrObserver(), nullptr,
                         server ? &*server : nullptr)
               ? 0
               : 1;
}

} // namespace

ZOL_CLI_COMMAND("backup",
                "backup CARTELLA [FILE]   salva l'archivio in un file ZIP (senza FILE: Salvataggi/ZOL_ggmmaa.ZIP "
                "nella cartella)\n"
                "  zolctl backup --server DSN [FILE]\n"
                "                     salva l'archivio del server nello stesso formato (la cartella corrente fa da\n"
                "                     cartella del programma)",
                runBackup);

} // namespace zol::cli
