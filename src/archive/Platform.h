#pragma once

#include <QString>

class QFileDevice;

namespace zol::platform {

// Moves from over to in one step, replacing to when it exists; the one place with calls that
// differ between Windows and the other systems.
bool replaceFile(const QString& from, const QString& to, QString* error);

// Makes what was written to the open file durable (fsync, FlushFileBuffers), after its own
// buffer has been flushed: a file that is about to replace another must be on the disk first.
bool syncToDisk(QFileDevice& file, QString* error);

// Renames a folder to a name that does not exist yet (or is an empty folder on systems that
// allow it), in one step, and makes the rename durable.
bool renameFolder(const QString& from, const QString& to, QString* error);

// Asks the system to put what it holds of a file, or of a folder's list of names, on the disk
// before going on. Best effort: false only when the system refused.
bool syncToDisk(const QString& path);

// Waits until a socket has something to read (or has been closed by the other side), at most
// milliseconds: 1 when it has, 0 when the time ran out (or a signal came), -1 when the system
// refused the wait.
int waitReadable(qintptr socket, int milliseconds);

} // namespace zol::platform
