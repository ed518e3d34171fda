/*
 * Wraps the file, folder and socket calls that differ between Windows and the other systems behind
 * one set of functions: replacing a file in one step, renaming a folder, flushing a file or a
 * folder's names to disk, and waiting on a socket with a time limit. On the other systems,
 * replaceFile syncs the target's folder after the rename, and renameFolder reuses replaceFile, so
 * both make the new name durable. On Windows, MOVEFILE_WRITE_THROUGH does that part. Failures come
 * back in error as the system's message or, on Windows, the numeric system error.
 */
#include "archive/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zol::platform {

bool replaceFile(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING overwrites an existing target in the same call,
    // and MOVEFILE_WRITE_THROUGH makes it return only once the move has reached the disk.
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = QStringLiteral("errore di sistema %1").arg(GetLastError());
    return false;
#else
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // rename replaces an existing target atomically, so a reader sees either the old file or the
    // new one; errno says why it failed.
    if (std::rename(f.constData(), t.constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Make the rename itself durable.
    syncToDisk(QFileInfo(to).absolutePath());
    return true;
#endif
}

bool renameFolder(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target already exists, so one
    // folder is never moved over another.
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = QStringLiteral("errore di sistema %1").arg(GetLastError());
    return false;
#else
    // rename also moves folders and may replace an empty folder, as the declaration allows; going
    // through replaceFile brings the sync of the parent folder with it.
    return replaceFile(from, to, error);
#endif
}

bool syncToDisk(const QString& path)
{
#ifdef Q_OS_WIN
    // Windows writes a folder's names through by itself; files are flushed by handle.
    if (QFileInfo(path).isDir())
        return true;
    // The handle is opened for writing because FlushFileBuffers needs write access; the sharing
    // flags let it open a file that others still hold open.
    const std::wstring p = QDir::toNativeSeparators(path).toStdWString();
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
#else
    // A folder opened read-only can be given to fsync, which is how its list of names is made
    // durable; O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool syncToDisk(QFileDevice& file, QString* error)
{
    // Qt's own buffer has to reach the system before the system is asked to sync; otherwise the
    // last writes would not be covered.
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    // QFileDevice::handle() is a C runtime descriptor; _get_osfhandle turns it into the Windows
    // handle that FlushFileBuffers takes.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (h != INVALID_HANDLE_VALUE && FlushFileBuffers(h))
        return true;
    if (error)
        *error = QStringLiteral("errore di sistema %1").arg(GetLastError());
    return false;
#else
    if (::fsync(file.handle()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

int waitReadable(qintptr socket, int milliseconds)
{
#ifdef Q_OS_WIN
    WSAPOLLFD p{};
    p.fd = SOCKET(socket);
    p.events = POLLRDNORM;
    // qMax keeps a negative wait from reaching the system, where a negative timeout means waiting
    // without end.
    const int n = WSAPoll(&p, 1, qMax(0, milliseconds));
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
#else
    pollfd p{};
    p.fd = int(socket);
    p.events = POLLIN;
    // A result above zero means the single socket is readable or was hung up, both reported as 1.
    const int n = ::poll(&p, 1, qMax(0, milliseconds));
    if (n < 0 && errno == EINTR)
        return 0; // a signal is no answer: the caller's deadline decides how long is left
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
#endif
}

} // namespace zol::platform
