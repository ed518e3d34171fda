#pragma once

#include "cli/BatchInteraction.h"
#include "archive/ServerConnection.h"
#include "maintenance/MaintenanceObserver.h"

#include <optional>

namespace zol::cli {

// The user of zolctl's maintenance commands: the command line already says what to do, so a
// question of the operation (create the missing folder, replace the existing backup) is answered
// Yes; every message and answer is written to standard error.
class ConfirmingInteraction : public BatchInteraction
{
public:
    ConfirmingInteraction();
    int message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton) override;
};

// Log lines and the percentage done, on standard error (the percentage each time it changes).
MaintenanceObserver stderrObserver();

// The program folder named on the command line, or an empty string (with the message written)
// when it is not a folder.
QString programFolderArgument(const QString& argument);

// "--server DSN", wherever it stands among args, taken out of them: the command then works on that
// server archive in place of a program folder's, and the current folder serves as the program
// folder. The password comes from the DSN or PostgreSQL's password file (PGPASSFILE, ~/.pgpass);
// nothing is ever asked. False, with the message written, when the DSN is missing or unreadable.
bool takeServerOption(QStringList* args, std::optional<ServerParams>* server);

// The current folder, as a program folder (with its trailing separator).
QString currentProgramFolder();

// takeServerOption for the commands whose first word is the program folder: with --server the
// current folder is put in its place.
bool takeServerOptionForFolder(QStringList* args, std::optional<ServerParams>* server);

// The program folder named by argument and the archive it works on: the server given with --server,
// else the one its ZOL.INI chooses, else its own tables. Empty, with the message written, when the
// folder or its [ARCHIVIO] cannot be used.
QString archiveFolderArgument(const QString& argument, std::optional<ServerParams>* server);

// The server archive that the ZOL.INI of folder chooses ([ARCHIVIO] MOTORE=POSTGRESQL); left empty
// for the embedded archive. False, with the message written, when [ARCHIVIO] cannot be used.
bool serverOfFolder(const QString& folder, std::optional<ServerParams>* server);

} // namespace zol::cli
