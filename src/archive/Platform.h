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

} // namespace zol::platform
