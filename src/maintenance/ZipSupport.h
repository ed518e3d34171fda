#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

// Small helpers shared by the backup and the restore around libzip.
namespace zol::zipsupport {

// A file name as libzip wants it for the file system.
QByteArray nativePath(const QString& path);

// libzip's error for a code, in its own words.
QString errorText(int code);
QString errorText(zip_t* za);

// CRC-32 as the zip format computes it, carried over successive chunks (start with 0).
quint32 crc32(quint32 crc, const char* data, qint64 size);

} // namespace zol::zipsupport
