/*
 * Reads and writes the close record as Latin-1 text: a fixed first line, then "chiuso" or
 * "aperto", then one "NAME;fingerprint;version" line per table. load starts from an empty record
 * that is not closed cleanly, and keeps it that way when the header does not match. save writes
 * the whole file through QSaveFile, so a failed commit leaves the previous file in place.
 */
#include "archive/CloseRecord.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace zol {
namespace {

const QByteArray kFirstLine = QByteArrayLiteral("ZOL2007 tabelle 1");

} // namespace

void CloseRecord::load(const QString& dataFolder)
{
    closedCleanly = false;
    entries.clear();
    QFile f(QDir(dataFolder).filePath(fileName()));
    // A file over 64 KiB is not read at all.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
        return;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.size() < 2 || lines.at(0).trimmed() != kFirstLine)
        return;
    const QByteArray state = lines.at(1).trimmed();
    if (state != "chiuso" && state != "aperto")
        return;
    closedCleanly = state == "chiuso";
    for (int i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines.at(i).trimmed().split(';');
        // A line without exactly three fields, or without a name or fingerprint, is skipped. A
        // version that is not a number is stored as -1, and a name seen twice keeps its later
        // line.
        if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            continue;
        bool ok = false;
        const int version = parts.at(2).toInt(&ok);
        entries.insert(QString::fromLatin1(parts.at(0)).toUpper(), Entry{parts.at(1), ok ? version : -1});
    }
}

bool CloseRecord::save(const QString& dataFolder) const
{
    QSaveFile f(QDir(dataFolder).filePath(fileName()));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out = kFirstLine + '\n' + (closedCleanly ? "chiuso" : "aperto") + '\n';
    for (auto it = entries.begin(); it != entries.end(); ++it)
        out += it.key().toLatin1() + ';' + it.value().fingerprint + ';' + QByteArray::number(it.value().userVersion) +
               '\n';
    f.write(out);
    return f.commit();
}

} // namespace zol
