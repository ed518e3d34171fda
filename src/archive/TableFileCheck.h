#pragma once

#include <QString>

namespace zol {

// What a table file says of itself, read without attaching it to the archive: used to check the
// files of a backup before they take the place of the archive's own.
struct TableFileInfo
{
    bool readable = false; // an engine file holding the table of its name, with sound pages
    QString table;         // the table it holds, as its schema names it
    int major = 0;         // version stamp
    int minor = 0;
    QString problem; // why it is not readable, for the user (Italian)
};

// Opens path read-only and checks that it is a table file of the archive holding the table
// expectedTable (compared without regard to case), with sound pages.
TableFileInfo inspectTableFile(const QString& path, const QString& expectedTable);

// A rollback journal left beside a table file by an interrupted write is played back now, so
// that a copy of the file shows it as its last complete transaction left it. Nothing is done
// when there is no journal; a file that cannot be opened is left as it is.
void settleTableJournal(const QString& path);

} // namespace zol
