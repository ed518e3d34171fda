/*
 * Wraps the system's SQLite file layer in one that forwards every call but can fail one chosen
 * write. The constructor builds the wrapper once and registers it as the default, so connections
 * opened afterwards use it; the destructor makes the system layer the default again. failNextWrite
 * arms a file-name suffix, the first write to a main database file whose name ends with it returns
 * SQLITE_IOERR_WRITE and disarms it, and failed reports whether that happened. All state lives in
 * file-level globals, so the armed failure is shared by every connection.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <QByteArray>

#include <cstring>

namespace zol::test {
namespace {

// The layer everything is forwarded to; each wrapper handle is a FaultFile followed directly by
// this layer's own handle.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
QByteArray g_suffix; // upper case; empty when not armed
bool g_failed = false;

struct FaultFile
{
    // Must stay the first member, because SQLite passes a sqlite3_file pointer that the functions
    // cast back to FaultFile.
    sqlite3_file base;
    sqlite3_file* real;
    bool watched;       // a main database file (not a journal)
    char name[1024];    // its path in upper case
};

// Compares the end of the stored name with the armed suffix, both upper case; with "RICHIESTE.DAT"
// the last 13 bytes are compared. An empty suffix, the disarmed state, never matches.
bool nameMatches(const FaultFile* f)
{
    const qsizetype n = qsizetype(std::strlen(f->name));
    return !g_suffix.isEmpty() && n >= g_suffix.size() &&
           std::memcmp(f->name + n - g_suffix.size(), g_suffix.constData(), size_t(g_suffix.size())) == 0;
}

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<FaultFile*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    // A null method table means the real open did not succeed, so there is nothing to close.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // One-shot: setting g_failed and clearing the suffix lets every later write through, including
    // those SQLite makes after the error.
    if (ff->watched && !g_failed && nameMatches(ff)) {
        g_failed = true;
        g_suffix.clear();
        return SQLITE_IOERR_WRITE;
    }
    return ff->real->pMethods->xWrite(ff->real, b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int xLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* o) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), o); }
int xFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

const sqlite3_io_methods g_methods = {
    1,     xClose,       xRead,          xWrite,
    xTruncate, xSync,    xFileSize,      xLock,
    xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // The real handle sits in the space just past the FaultFile, which szOsFile reserves.
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    std::memset(ff->real, 0, size_t(g_real->szOsFile));
    // Only the table file itself is watched: its journal is written during the statements, and
    // a failure there is not what a failed save at COMMIT looks like.
    ff->watched = name && (flags & SQLITE_OPEN_MAIN_DB);
    ff->name[0] = 0;
    if (ff->watched) {
        const QByteArray upper = QByteArray(name).toUpper().left(int(sizeof ff->name) - 1);
        std::memcpy(ff->name, upper.constData(), size_t(upper.size()) + 1);
    }
    const int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
    // A null pMethods after a failed open tells SQLite not to call xClose on this handle.
    f->pMethods = rc == SQLITE_OK ? &g_methods : nullptr;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* n, int s) { return g_real->xDelete(g_real, n, s); }
int xAccess(sqlite3_vfs*, const char* n, int f, int* o) { return g_real->xAccess(g_real, n, f, o); }
int xFullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return g_real->xFullPathname(g_real, n, s, o); }
void* xDlOpen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void xDlError(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void xDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int xRandomness(sqlite3_vfs*, int n, char* o) { return g_real->xRandomness(g_real, n, o); }
int xSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int xGetLastError(sqlite3_vfs*, int n, char* b) { return g_real->xGetLastError(g_real, n, b); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

} // namespace

FaultVfs::FaultVfs()
{
    // The wrapper is filled in once per process; later objects only register it again.
    if (!g_real) {
        g_real = sqlite3_vfs_find(nullptr);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "zolfault";
        g_vfs.xOpen = xOpen;
        g_vfs.xDelete = xDelete;
        g_vfs.xAccess = xAccess;
        g_vfs.xFullPathname = xFullPathname;
        g_vfs.xDlOpen = xDlOpen;
        g_vfs.xDlError = xDlError;
        g_vfs.xDlSym = xDlSym;
        g_vfs.xDlClose = xDlClose;
        g_vfs.xRandomness = xRandomness;
        g_vfs.xSleep = xSleep;
        g_vfs.xCurrentTime = xCurrentTime;
        g_vfs.xGetLastError = xGetLastError;
        g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    }
    // Registering as default, then clearing the suffix and flag, makes each new object start
    // disarmed.
    sqlite3_vfs_register(&g_vfs, 1);
    g_suffix.clear();
    g_failed = false;
}

FaultVfs::~FaultVfs()
{
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_real, 1);
    g_suffix.clear();
}

void FaultVfs::failNextWrite(const QString& fileSuffix)
{
    // Arming also clears g_failed, so failed() reports only this armed failure.
    g_suffix = fileSuffix.toUpper().toUtf8();
    g_failed = false;
}

bool FaultVfs::failed() const
{
    return g_failed;
}

} // namespace zol::test
