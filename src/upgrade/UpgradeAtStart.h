#pragma once

#include <memory>

namespace zol {

class MigrationDialogs;
class Tdm;

// Wires the upgrade of an older archive into the data module's start, in the order of its
// opening steps: an archive holding a table newer than this program is refused (the user is told
// and the start ends, nothing touched); otherwise UpgradeSchema, then MigrateRequestLayout with
// the given windows and, when it ran to the end, MarkMigrationDone. An archive at the current
// layout runs none of it and shows nothing.
void installUpgrade(Tdm& dm, std::shared_ptr<MigrationDialogs> dialogs);

} // namespace zol
