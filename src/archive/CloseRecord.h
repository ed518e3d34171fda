#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace zol {

// What the table files were like when the archive was last closed cleanly: for each table the
// fingerprint of its file (length, time of the last change, first and last pages) and its
// version stamp. Kept in the data folder beside the tables. A table whose file still has the
// fingerprint recorded here has not been written since, by this program or anything else, and
// needs only the light check at opening; any other gets the full one. Opening the archive marks
// the record as in use, so that an end without a clean close shows.
class CloseRecord
{
public:
    struct Entry
    {
        QByteArray fingerprint;
        int userVersion = -1;
    };

    static QString fileName() { return QStringLiteral("ZOL2007.CHK"); }

    // An unreadable or missing record is an empty one: every table gets the full check.
    void load(const QString& dataFolder);
    bool save(const QString& dataFolder) const;

    bool closedCleanly = false;
    QMap<QString, Entry> entries; // by table name in upper case
};

} // namespace zol
