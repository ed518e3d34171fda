#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <zip.h>

// Zip files made for the tests, good and bad, and the contents of a folder to compare before
// and after an operation.
namespace ziptest {

using Entries = QList<QPair<QByteArray, QByteArray>>; // name as stored, data

// A zip with the entries exactly as named (libzip stores "../x" or "/etc/x" unchanged).
inline bool writeZip(const QString& path, const Entries& entries)
{
    QFile::remove(path);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    QList<QByteArray> keep; // libzip reads the buffers at close
    for (const auto& e : entries) {
        keep << e.second;
        zip_source_t* src = zip_source_buffer(za, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        if (zip_file_add(za, e.first.constData(), src, ZIP_FL_ENC_RAW) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Sets the uncompressed size of every entry, in its local header and in the central directory,
// to size (a zip that lies about what it holds).
inline QByteArray withDeclaredSize(QByteArray zip, quint32 size)
{
    const auto put = [&zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22, size);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24, size);
    return zip;
}

// Every file under folder (relative path -> bytes).
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(root.relativeFilePath(path), readFile(path));
    }
    return out;
}

} // namespace ziptest
