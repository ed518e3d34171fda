/*
 * Makes and harms SQLite table files for tests. fillFixture fills every schema table except COMUNI
 * with predictable rows and leaves gaps in the ids. applyDamage breaks a file in the way a Damage
 * names, using the page size read from its header. readableRows gathers what can still be read,
 * both by scan and by rowid lookups, as type-and-hex strings. missingRows compares two such
 * gatherings. strayFiles lists data-folder entries that are neither tables nor known files.
 */
#include "DamageKit.h"

#include "archive/Connection.h"
#include "archive/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>

#include <sqlite3.h>

namespace zol::test {
namespace {

// Values depend only on the column and the row, so two fills give the same data. For example, row
// 3 of a Date column gives "2008-04-04". AutoInc columns get an empty value.
QString value(const ColumnDef& c, int row)
{
    switch (c.type) {
    case ColumnType::Integer:
        return QString::number((row * 7919 + c.name.size() * 31) % 100000);
    case ColumnType::SmallInt:
        return QString::number(row % 3);
    case ColumnType::Date:
        return QStringLiteral("20%1-%2-%3")
            .arg(row % 20 + 5, 2, 10, QLatin1Char('0'))
            .arg(row % 12 + 1, 2, 10, QLatin1Char('0'))
            .arg(row % 28 + 1, 2, 10, QLatin1Char('0'));
    case ColumnType::Text: {
        const QString s =
            QStringLiteral("%1 %2 À È É Ì Ò Ù %3").arg(c.name).arg(row).arg(QString(row % 40, QLatin1Char('X')));
        // Text carries accented letters and up to 39 X's, and is cut to the column width but never
        // below one character.
        return s.left(qMax(1, c.width));
    }
    case ColumnType::AutoInc:
        break;
    }
    return {};
}

// Reads the SQLite header's big-endian page size at bytes 16-17, where 1 means 65536. For example,
// 0x10 0x00 gives 4096. A short header, or a value under 512, falls back to 4096.
int pageSizeOf(const QByteArray& header)
{
    if (header.size() < 18)
        return 4096;
    const int raw = (uchar(header.at(16)) << 8) | uchar(header.at(17));
    return raw == 1 ? 65536 : (raw >= 512 ? raw : 4096);
}

// Gives the root page of the first object of that type by name; it returns false when the file
// cannot be opened or holds no such object.
bool rootOf(const QString& path, const QString& type, qint64* page)
{
    Connection c;
    if (!c.open(path, false, true))
        return false;
    const QVariant v =
        c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = ? ORDER BY name LIMIT 1"), {type});
    if (!v.isValid())
        return false;
    *page = v.toLongLong();
    return true;
}

// Writes in place without truncating; a short write counts as a failure.
bool overwrite(const QString& path, qint64 at, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write(bytes) != bytes.size()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

bool fillFixture(const QString& dataPath, int rows, QString* error)
{
    // COMUNI is skipped; every other schema table is filled in its own file.
    for (const TableDef& def : Schema::tables()) {
        if (def.name == QLatin1String("COMUNI"))
            continue;
        Connection c;
        if (!c.open(QDir(dataPath).filePath(def.fileName()))) {
            *error = c.error().text;
            return false;
        }
        QStringList cols, marks;
        QList<const ColumnDef*> stored;
        for (const ColumnDef& col : def.columns)
            if (col.type != ColumnType::AutoInc) {
                cols << col.name;
                marks << QStringLiteral("?");
                stored << &col;
            }
        // All inserts run in one transaction. A failed insert returns before COMMIT, and the error
        // is kept.
        c.exec(QStringLiteral("BEGIN"));
        Statement ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(def.name, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int r = 1; r <= rows; ++r) {
            ins.reset();
            for (int i = 0; i < stored.size(); ++i)
                ins.bind(i + 1, value(*stored.at(i), r));
            if (!ins.exec()) {
                *error = ins.error().text;
                return false;
            }
        }
        // A few rows deleted, as in an archive in use: ids with gaps.
        c.exec(QStringLiteral("DELETE FROM %1 WHERE rowid % 17 = 5").arg(def.name));
        if (!c.exec(QStringLiteral("COMMIT"))) {
            *error = c.error().text;
            return false;
        }
    }
    return true;
}

QString describe(const Damage& d)
{
    switch (d.kind) {
    case Damage::RandomBytes:
        return QStringLiteral("random bytes (seed %1, %2 x %3)").arg(d.seed).arg(d.count).arg(d.length);
    case Damage::TruncateByte:
        return QStringLiteral("cut short by one byte");
    case Damage::TruncatePage:
        return QStringLiteral("cut short by one page");
    case Damage::ZeroHeader:
        return QStringLiteral("header zeroed");
    case Damage::ZeroFirstPage:
        return QStringLiteral("first page zeroed");
    case Damage::ZeroLastPage:
        return QStringLiteral("last page zeroed");
    case Damage::ZeroPage:
        // For ZeroPage the seed is the number of the page zeroed, counted from 1.
        return QStringLiteral("page %1 zeroed").arg(d.seed);
    case Damage::ZeroIndexPage:
        return QStringLiteral("index root zeroed");
    case Damage::ZeroRootPage:
        return QStringLiteral("table root zeroed");
    case Damage::LoopingTree:
        return QStringLiteral("root page pointing at one child only");
    case Damage::Folder:
        return QStringLiteral("a folder in its place");
    case Damage::TextFile:
        return QStringLiteral("a text file in its place");
    case Damage::Empty:
        return QStringLiteral("empty file");
    }
    return {};
}

bool applyDamage(const QString& path, const Damage& d, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    // Only the first 100 bytes are read, enough for the page size.
    const int page = pageSizeOf(f.read(100));
    f.close();
    switch (d.kind) {
    case Damage::RandomBytes: {
        // A seeded generator, so the same Damage always writes the same bytes at the same places.
        std::mt19937 rng(d.seed);
        for (int i = 0; i < d.count; ++i) {
            const qint64 at = qint64(rng() % quint64(size));
            // Each run is 1 to d.length bytes long and is cut at the end of the file. For example,
            // with size 1000 and at 995, at most 5 bytes are written.
            const int length = int(qMin<qint64>(1 + rng() % unsigned(d.length), size - at));
            QByteArray junk(length, '\0');
            for (int k = 0; k < length; ++k)
                junk[k] = char(rng() & 0xff);
            if (!overwrite(path, at, junk, error))
                return false;
        }
        return true;
    }
    case Damage::TruncateByte:
        return QFile::resize(path, size - 1);
    case Damage::TruncatePage:
        // Never cut below zero bytes.
        return QFile::resize(path, qMax<qint64>(0, size - page));
    case Damage::ZeroHeader:
        return overwrite(path, 0, QByteArray(100, '\0'), error);
    case Damage::ZeroFirstPage:
        return overwrite(path, 0, QByteArray(page, '\0'), error);
    case Damage::ZeroLastPage:
        return overwrite(path, qMax<qint64>(0, size - page), QByteArray(page, '\0'), error);
    case Damage::ZeroPage: {
        // Page seed starts at (seed - 1) * page and is clamped to the last page. For example, seed
        // 3 with 4096-byte pages zeroes offset 8192.
        const qint64 at = qMin<qint64>(qint64(d.seed - 1) * page, size - page);
        return overwrite(path, qMax<qint64>(0, at), QByteArray(page, '\0'), error);
    }
    case Damage::ZeroIndexPage:
    case Damage::ZeroRootPage: {
        qint64 root = 0;
        if (!rootOf(path, d.kind == Damage::ZeroIndexPage ? QStringLiteral("index") : QStringLiteral("table"), &root)) {
            *error = QStringLiteral("no such page");
            return false;
        }
        // Page numbers count from 1, so root page 1 starts at offset 0.
        return overwrite(path, (root - 1) * page, QByteArray(page, '\0'), error);
    }
    case Damage::LoopingTree: {
        qint64 root = 0;
        if (!rootOf(path, QStringLiteral("table"), &root)) {
            *error = QStringLiteral("no table");
            return false;
        }
        QFile r(path);
        if (!r.open(QIODevice::ReadOnly) || !r.seek((root - 1) * page)) {
            *error = r.errorString();
            return false;
        }
        QByteArray p = r.read(page);
        r.close();
        // Only a root whose first byte is 0x05, the SQLite interior table page type, is changed; a
        // leaf has no children to redirect.
        if (p.size() != page || p.at(0) != 0x05) {
            *error = QStringLiteral("the root is a leaf");
            return false;
        }
        // The cell count is at bytes 3-4 and the cell pointers start at byte 12; the first cell's
        // first four bytes are its child page number.
        const int cells = (uchar(p.at(3)) << 8) | uchar(p.at(4));
        const int first = (uchar(p.at(12)) << 8) | uchar(p.at(13));
        const QByteArray child = p.mid(first, 4);
        for (int i = 0; i < cells; ++i) {
            const int at = (uchar(p.at(12 + 2 * i)) << 8) | uchar(p.at(13 + 2 * i));
            p.replace(at, 4, child);
        }
        // The right-most child pointer at bytes 8-11 is overwritten too, so every branch of the
        // root leads to the same child.
        p.replace(8, 4, child);
        return overwrite(path, (root - 1) * page, p, error);
    }
    case Damage::Folder:
        // The file is removed and a folder takes its path.
        return QFile::remove(path) && QDir().mkpath(path);
    case Damage::TextFile: {
        QFile t(path);
        if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        for (int i = 0; i < 300; ++i)
            t.write("Questo file non contiene una tabella dell'archivio, ma solo del testo.\n");
        return true;
    }
    case Damage::Empty:
        // The file stays but holds no bytes.
        return QFile::resize(path, 0);
    }
    return false;
}

ReadableRows readableRows(const QString& path, const QString& table, qint64 highest)
{
    ReadableRows out;
    const TableDef* def = Schema::table(table);
    // A missing file, a folder, or an unknown table gives no rows.
    if (!QFileInfo(path).isFile() || !def)
        return out;
    Connection c;
    if (!c.open(path, false, true))
        return out;
    // Each row as its table would hold it: a value that damage left of another type than its
    // column's takes the column's type when written again (SQLite's column affinity).
    Connection held;
    // The values are copied through an in-memory table with the declared column types, so SQLite's
    // affinity converts them as rewriting the table would.
    held.open(QStringLiteral(":memory:"), true);
    QStringList cols, declared, marks, shown;
    for (const ColumnDef& col : def->columns)
        if (col.type != ColumnType::AutoInc) {
            cols << QStringLiteral("\"%1\"").arg(col.name);
            declared << QStringLiteral("\"%1\" %2").arg(col.name, Schema::declaredType(col));
            marks << QStringLiteral("?");
            // Each row becomes typeof:hex for every column, joined by '|', so equal strings mean
            // equal stored values.
            shown << QStringLiteral("typeof(\"%1\")||':'||hex(\"%1\")").arg(col.name);
        }
    held.exec(QStringLiteral("CREATE TABLE t(%1)").arg(declared.join(QLatin1Char(','))));
    Statement put = held.prepare(QStringLiteral("INSERT INTO t VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    Statement get = held.prepare(QStringLiteral("SELECT %1 FROM t").arg(shown.join(QStringLiteral("||'|'||"))));
    const auto take = [&](Statement& s) {
        held.exec(QStringLiteral("DELETE FROM t"));
        put.reset();
        for (int i = 0; i < cols.size(); ++i)
            sqlite3_bind_value(put.handle(), i + 1, sqlite3_column_value(s.handle(), i + 1));
        put.exec();
        get.reset();
        if (!get.step())
            return;
        const qint64 rowid = s.value(0).toLongLong();
        const QString v = get.value(0).toString();
        get.reset();
        // A row found both by the scan and by a lookup is kept once.
        if (!out.rows.contains(rowid, v))
            out.rows.insert(rowid, v);
    };
    const QString list = cols.join(QLatin1Char(','));
    // NOT INDEXED makes SQLite walk the table itself and not an index.
    Statement scan = c.prepare(QStringLiteral("SELECT rowid, %1 FROM \"%2\" NOT INDEXED").arg(list, table));
    while (scan.isValid() && scan.step())
        take(scan);
    Statement lookup = c.prepare(QStringLiteral("SELECT rowid, %1 FROM \"%2\" WHERE rowid = ?").arg(list, table));
    // Lookups from -64 to highest + 256 find rows that a broken scan skips.
    for (qint64 r = -64; lookup.isValid() && r <= highest + 256; ++r) {
        lookup.reset();
        lookup.bind(1, r);
        if (lookup.step())
            take(lookup);
    }
    return out;
}

QStringList missingRows(const ReadableRows& before, const ReadableRows& after)
{
    QMultiMap<qint64, QString> remaining = after.rows;
    QList<QPair<qint64, QString>> unmatched;
    // A row first matches the same rowid with the same values; each match is used once.
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
        auto found = remaining.find(it.key(), it.value());
        if (found != remaining.end())
            remaining.erase(found);
        else
            unmatched << qMakePair(it.key(), it.value());
    }
    // A row may have been given a new id: the same values under another rowid.
    QStringList missing;
    for (const auto& row : unmatched) {
        bool found = false;
        for (auto it = remaining.begin(); it != remaining.end(); ++it)
            if (it.value() == row.second && !before.rows.contains(it.key(), it.value())) {
                remaining.erase(it);
                found = true;
                break;
            }
        if (!found)
            missing << QStringLiteral("%1: %2").arg(row.first).arg(row.second.left(80));
    }
    return missing;
}

QStringList strayFiles(const QString& dataPath)
{
    QStringList tables;
    for (const TableDef& def : Schema::tables())
        tables << def.fileName();
    QStringList stray;
    const QStringList entries = QDir(dataPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        // Table files are matched without regard to case.
        const bool table = tables.contains(e, Qt::CaseInsensitive);
        const bool own = e == QLatin1String("ZOL2007.DB") || e == QLatin1String("ZOL2007.CHK");
        // Renamed damaged copies are allowed, but not their SQLite journal files.
        const bool kept = e.contains(QLatin1String(".danneggiata")) && !e.endsWith(QLatin1String("-journal"));
        if (!table && !own && !kept)
            stray << e;
    }
    return stray;
}

} // namespace zol::test
