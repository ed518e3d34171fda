#pragma once

#include <QString>

namespace zol {

class Tdm;

// The utilities that work on the table files of dati/: on a server archive those files are not
// the archive, and the utilities must not touch them as if they were.
enum class FileMaintenance { Backup, Restore, Repair };

// The text that says why the utility does not run on the server archive, and what to do instead;
// empty on the embedded archive.
QString serverArchiveNotice(const Tdm& dm, FileMaintenance utility);

// Shows that text through the seam and returns true on a server archive; false (nothing shown)
// on the embedded archive, where the utility goes on.
bool refusedOnServerArchive(Tdm& dm, FileMaintenance utility);

} // namespace zol
