#pragma once

#include "cli/BatchInteraction.h"
#include "maintenance/MaintenanceObserver.h"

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

} // namespace zol::cli
