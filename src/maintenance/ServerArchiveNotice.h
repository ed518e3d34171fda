#pragma once

#include <QString>

namespace zol {

class Tdm;

// The utilities that work on the table files of dati/ themselves: on a server archive those files
// are not the archive, and the utilities must not touch them as if they were. (Backup and restore
// work on both archives: they move the tables through the same zip.)
enum class FileMaintenance { Repair };

// The text that says why the utility does not run on the server archive; empty on the embedded
// archive.
QString serverArchiveNotice(const Tdm& dm, FileMaintenance utility);

// Shows that text through the seam and returns true on a server archive; false (nothing shown)
// on the embedded archive, where the utility goes on.
bool refusedOnServerArchive(Tdm& dm, FileMaintenance utility);

} // namespace zol
