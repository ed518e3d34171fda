#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace zol::test {

// Tools for the tests and the benchmark that damage table files on purpose: a fixture archive,
// the kinds of damage, and an oracle of the rows the engine can still read, computed without
// the repair code.

// Fills the nine tables besides COMUNI of a data folder with rows rows each (ids with a few
// gaps, texts with accented letters, every column filled).
bool fillFixture(const QString& dataPath, int rows, QString* error);

struct Damage
{
    enum Kind {
        RandomBytes,   // count stretches of 1 to length random bytes, at places drawn from seed
        TruncateByte,  // the file cut short by one byte
        TruncatePage,  // by one page
        ZeroHeader,    // the first 100 bytes zeroed
        ZeroFirstPage, // the whole first page zeroed
        ZeroLastPage,
        ZeroPage,      // page number seed zeroed
        ZeroIndexPage, // the first page of an index zeroed
        ZeroRootPage,  // the root page of the table zeroed
        LoopingTree,   // every child pointer of the table's root page set to its first child
        Folder,        // a folder in place of the file
        TextFile,      // a text file in place of the file
        Empty,         // a file of no bytes
    };
    Kind kind = RandomBytes;
    unsigned seed = 0;
    int count = 1;
    int length = 16;
};
QString describe(const Damage& damage);
bool applyDamage(const QString& path, const Damage& damage, QString* error);

// Every row that some reading by the engine returns from a table file: a scan without index
// until it fails, and a lookup of each rowid from -64 to highest + 256. Each row is the rowid
// and the text of its stored values besides the rowid (type and bytes of each).
struct ReadableRows
{
    QMultiMap<qint64, QString> rows;
    int size() const { return int(rows.size()); }
};
ReadableRows readableRows(const QString& path, const QString& table, qint64 highest);

// The rows of before that after does not hold: under the same rowid, or under another rowid
// when the repair had to give the row a new one.
QStringList missingRows(const ReadableRows& before, const ReadableRows& after);

// Files in a data folder that neither the archive nor a repair should leave there.
QStringList strayFiles(const QString& dataPath);

} // namespace zol::test
