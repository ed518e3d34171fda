/*
 * Installs the three upgrade stages into dm as callbacks: the schema check and upgrade, the
 * request migration run with the given dialogs, and the final stamp.
 */
#include "upgrade/UpgradeAtStart.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/SchemaUpgrade.h"

namespace zol {

void installUpgrade(Tdm& dm, std::shared_ptr<MigrationDialogs> dialogs)
{
    dm.upgradeSchema = [](Tdm& d) {
        const QString newer = newerArchiveMessage(d);
        if (!newer.isEmpty()) {
            // The user is told first, then the start is ended, and UpgradeSchema is never reached.
            ui().error(newer);
            d.refuseStart(newer);
            return;
        }
        UpgradeSchema(d);
    };
    // The lambda holds its own copy of the shared pointer, so the dialogs live as long as dm keeps
    // this function.
    dm.migrateRequestLayout = [dialogs](Tdm& d) { return MigrateRequestLayout(d, *dialogs); };
    dm.markMigrationDone = [](Tdm& d) { MarkMigrationDone(d); };
}

} // namespace zol
