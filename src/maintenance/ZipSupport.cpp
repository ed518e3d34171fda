/*
 * Helpers around libzip: file names encoded for libzip's file system calls, libzip errors as text,
 * and a table-driven CRC-32 whose result can be fed back in for the next chunk.
 */
#include "maintenance/ZipSupport.h"

#include <QFile>

#include <array>

namespace zol::zipsupport {

QByteArray nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8(); // libzip takes UTF-8 names on Windows
#else
    return QFile::encodeName(path);
#endif
}

QString errorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString errorText(zip_t* za)
{
    return QString::fromLocal8Bit(zip_strerror(za));
}

namespace {

std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

} // namespace

// Complementing the value on entry and on exit lets a chunk continue an earlier result:
// crc32(crc32(0, a, n), b, m) equals the CRC of a followed by b.
quint32 crc32(quint32 crc, const char* data, qint64 size)
{
    static const std::array<quint32, 256> table = makeTable();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace zol::zipsupport
