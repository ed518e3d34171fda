#pragma once

#include <QString>

namespace zol::test {

// A failure of the disk under the archive, for the tests of what a failed save leaves behind.
// While an object lives, every connection opened afterwards goes through a file layer that
// passes everything on to the system's, except the next write to a table file whose name ends
// with the armed suffix ("RICHIESTE.DAT"), which fails with an I/O error once. SQLite answers
// such a failure during COMMIT by undoing the whole transaction.
class FaultVfs
{
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // The next write to the file named ...suffix (not its journal) fails.
    void failNextWrite(const QString& fileSuffix);
    // Whether the armed failure has happened.
    bool failed() const;
};

} // namespace zol::test
