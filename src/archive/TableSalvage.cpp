#include "archive/TableSalvage.h"

#include "archive/Schema.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace zol {
namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Reads one table through the engine: a scan from the start, a scan from the end, then a lookup
// of each candidate rowid, each row not met before followed by a scan onwards. A scan stops at a
// row met before: every row is read by a scan about once, and a damaged tree whose inner pages
// lead to the same pages again and again cannot keep a scan going. Every
// statement reads whole rows: a row whose rowid reads but whose columns do not is not read.
// Nothing is inferred from what a scan did not return: a damaged cell may carry any rowid.
class RowReader
{
public:
    RowReader(Connection& db, const QString& table, const QString& select, const TableSalvage::Sink& sink, int* errors)
        : m_db(db), m_sink(sink), m_errors(errors)
    {
        const QString from = QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED").arg(select, quoted(table));
        m_all = from + QStringLiteral(" ORDER BY rowid");
        m_backwards = from + QStringLiteral(" ORDER BY rowid DESC");
        m_onwards = m_db.prepare(from + QStringLiteral(" WHERE rowid >= ? ORDER BY rowid"));
        m_lookup = m_db.prepare(from + QStringLiteral(" WHERE rowid = ?"));
    }

    void read(const std::vector<qint64>& candidates, const std::function<void(qint64)>& tick)
    {
        if (!m_onwards.isValid() || !m_lookup.isValid()) {
            ++*m_errors;
            return;
        }
        {
            Statement all = m_db.prepare(m_all);
            if (scan(all))
                return; // the whole table read in one go
        }
        {
            Statement back = m_db.prepare(m_backwards);
            scan(back);
        }
        // Every candidate is looked up, also one a scan has read: in a damaged page a lookup
        // may find another cell under the same rowid than the scan did.
        qint64 done = 0;
        for (qint64 x : candidates) {
            if (tick && (++done % 64) == 0)
                tick(done);
            m_lookup.reset();
            m_lookup.bind(1, x);
            if (m_lookup.step()) {
                const bool fresh = m_sink(x, m_lookup.handle(), 1);
                m_lookup.reset();
                if (fresh && x < std::numeric_limits<qint64>::max()) {
                    m_onwards.reset();
                    m_onwards.bind(1, x + 1);
                    scan(m_onwards);
                }
            } else if (m_lookup.error().isError()) {
                ++*m_errors;
            }
            m_lookup.reset();
        }
        if (tick)
            tick(done);
    }

private:
    // Steps s to its end, its first failure or the first row met before. True when it read to
    // the end without failing.
    bool scan(Statement& s)
    {
        if (!s.isValid()) {
            ++*m_errors;
            return false;
        }
        bool stopped = false;
        while (s.step()) {
            if (!m_sink(sqlite3_column_int64(s.handle(), 0), s.handle(), 1)) {
                stopped = true;
                break;
            }
        }
        const bool failed = !stopped && s.error().isError();
        s.reset();
        if (failed)
            ++*m_errors;
        return !failed && !stopped;
    }

    Connection& m_db;
    const TableSalvage::Sink& m_sink;
    int* m_errors;
    QString m_all;
    QString m_backwards;
    Statement m_onwards;
    Statement m_lookup;
};

} // namespace

TableSalvage::TableSalvage(const QString& path, const QString& table, int knownUserVersion)
    : m_path(path), m_table(table), m_knownUserVersion(knownUserVersion)
{
}

TableSalvage::~TableSalvage()
{
    m_db.close();
}

QStringList TableSalvage::storedColumns() const
{
    QStringList out;
    for (const Column& c : m_columns)
        if (!c.rowidAlias)
            out << c.name;
    return out;
}

QString TableSalvage::quotedSelect() const
{
    QStringList out;
    for (const QString& c : storedColumns())
        out << quoted(c);
    return out.join(QLatin1Char(','));
}

QString TableSalvage::genericCreate(const QString& name) const
{
    QStringList cols;
    for (int i = 0; i < m_columns.size(); ++i)
        cols << QStringLiteral("c%1").arg(i + 1);
    return QStringLiteral("CREATE TABLE %1(%2)").arg(name, cols.join(QLatin1Char(',')));
}

QString TableSalvage::genericSelect() const
{
    QStringList out;
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns.at(i).rowidAlias)
            out << QStringLiteral("c%1").arg(i + 1);
    return out.join(QLatin1Char(','));
}

bool TableSalvage::prepare()
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("impossibile creare una cartella di lavoro temporanea");
        return false;
    }
    if (!makeWorkingCopy() || !readSchema())
        return false;
    takeCensus();
    if (!m_ownSchema && m_tablePages.empty()) {
        m_reason = QStringLiteral("il file non contiene una tabella leggibile");
        return false;
    }
    return true;
}

bool TableSalvage::makeWorkingCopy()
{
    PageFile original;
    if (!original.open(m_path)) {
        m_reason = QStringLiteral("il file non può essere letto");
        return false;
    }
    if (original.size() == 0) {
        m_reason = QStringLiteral("il file è vuoto");
        return false;
    }
    m_header = TableFileHeader::parse(original.read(0, 100));
    if (m_header.sane()) {
        m_pageSize = m_header.pageSize;
    } else {
        m_pageSize = TableFile::pageSizeFromLayout(original);
        if (m_pageSize == 0) {
            m_reason = QStringLiteral("il file non contiene una tabella leggibile");
            return false;
        }
    }
    original.setPageSize(m_pageSize);
    m_pages = quint32(qMin<qint64>(original.pageCount(), std::numeric_limits<qint32>::max()));
    m_userVersion = m_header.sane() ? m_header.userVersion : qMax(0, m_knownUserVersion);

    m_copy = m_dir.filePath(QStringLiteral("copia.db"));
    QFile out(m_copy);
    if (!out.open(QIODevice::WriteOnly)) {
        m_reason = QStringLiteral("impossibile scrivere la copia di lavoro: %1").arg(out.errorString());
        return false;
    }
    // The free list is left out: its pages are not read, and a damaged list cannot mislead.
    QByteArray first = original.page(1);
    first.replace(0, 100, TableFile::header(m_pageSize, m_pages, m_userVersion));
    bool ok = out.write(first) == first.size();
    for (quint32 p = 2; ok && p <= m_pages; ++p) {
        const QByteArray page = original.page(p);
        ok = out.write(page) == page.size();
    }
    if (!ok || !out.flush()) {
        m_reason = QStringLiteral("impossibile scrivere la copia di lavoro: %1").arg(out.errorString());
        return false;
    }
    out.close();
    // The free pages of the original, not to be read as table pages.
    for (quint32 p : TableFile::freelistPages(original, m_header))
        m_free.insert(p);
    return true;
}

bool TableSalvage::openCopy()
{
    m_db.close();
    return m_db.open(m_copy, false, true);
}

bool TableSalvage::readSchema()
{
    const TableDef* def = Schema::table(m_table);
    bool masterRead = false;
    bool foreign = false;
    if (openCopy()) {
        Statement s = m_db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
        bool mentioned = false;
        while (s.isValid() && s.step()) {
            const QString type = s.value(0).toString();
            const QString name = s.value(1).toString();
            const QString of = s.value(2).toString();
            const QString sql = s.value(3).toString();
            if (of.compare(m_table, Qt::CaseInsensitive) == 0)
                mentioned = true;
            if (type == QLatin1String("table") && name.compare(m_table, Qt::CaseInsensitive) == 0) {
                m_tableName = name;
                m_createTable = sql;
            } else if (type == QLatin1String("index") && of.compare(m_table, Qt::CaseInsensitive) == 0 &&
                       !sql.isEmpty()) {
                m_createIndexes << sql;
            } else if (type == QLatin1String("table") && !name.startsWith(QLatin1String("sqlite_"))) {
                foreign = true;
            }
        }
        masterRead = s.isValid() && !s.error().isError();
        foreign = foreign && !mentioned;
    }
    if (masterRead && !m_tableName.isEmpty()) {
        Statement info = m_db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_tableName)));
        while (info.isValid() && info.step()) {
            const bool alias =
                info.value(5).toInt() == 1 && info.value(2).toString().trimmed().toUpper() == QLatin1String("INTEGER");
            m_columns << Column{info.value(1).toString(), alias};
        }
        // A key declared over several columns is not the rowid.
        int keys = 0;
        Statement pk = m_db.prepare(
            QStringLiteral("SELECT count(*) FROM pragma_table_info(%1) WHERE pk > 0").arg(quoted(m_tableName)));
        if (pk.isValid() && pk.step())
            keys = pk.value(0).toInt();
        if (keys != 1)
            for (Column& c : m_columns)
                c.rowidAlias = false;
        Statement seq = m_db.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"));
        if (seq.isValid()) {
            seq.bind(1, m_tableName);
            if (seq.step())
                m_sequence = seq.value(0).toLongLong();
        }
        m_ownSchema = !m_columns.isEmpty();
    }
    if (m_ownSchema) {
        if (!m_header.sane() && m_knownUserVersion < 0)
            m_userVersion = inferredUserVersion();
        return true;
    }
    if (masterRead && foreign) {
        m_reason = QStringLiteral("il file contiene un'altra tabella");
        return false;
    }
    // The file's own description is lost: the archive's layout of the table stands in for it.
    if (!def) {
        m_reason = QStringLiteral("la struttura della tabella non è leggibile");
        return false;
    }
    const QStringList statements = def->createStatements();
    m_tableName = def->name;
    m_createTable = statements.value(0);
    m_createIndexes = statements.mid(1);
    m_columns.clear();
    for (const ColumnDef& c : def->columns)
        m_columns << Column{c.name, c.type == ColumnType::AutoInc};
    if (!m_header.sane() && m_knownUserVersion < 0)
        m_userVersion = def->userVersion();
    return true;
}

qint32 TableSalvage::inferredUserVersion() const
{
    // The stamp is read from the layout: the current one, or the first one of an older layout.
    const TableDef* def = Schema::table(m_table);
    if (!def)
        return 0;
    QStringList have, want;
    for (const Column& c : m_columns)
        have << c.name.toUpper();
    for (const ColumnDef& c : def->columns)
        want << c.name.toUpper();
    have.sort();
    want.sort();
    if (have == want)
        return def->userVersion();
    // RICHIEDENTI and IMPRESE gained ID_COMUNE at 1.1, before their key at 2.0.
    const bool gainedComune = def->name == QLatin1String("RICHIEDENTI") || def->name == QLatin1String("IMPRESE");
    return gainedComune && have.contains(QStringLiteral("ID_COMUNE")) ? 65536 + 1 : 65536;
}

void TableSalvage::takeCensus()
{
    PageFile copy;
    if (!copy.open(m_copy))
        return;
    copy.setPageSize(m_pageSize);
    const int columns = int(m_columns.size());
    // A leaf of this table holds records of its columns, or of fewer when columns were added
    // after the row was written; sqlite_sequence holds two, a name and a number.
    const int fewest = qMax(1, columns - 6);
    std::set<qint64> rowids;
    for (quint32 p = 2; p <= m_pages; ++p) {
        const QByteArray page = copy.page(p);
        const TableFile::BtreePage b = TableFile::readBtreePage(page, 0, m_pages);
        // Every rowid that a table leaf holds is looked up through the table's tree: a lookup
        // returns only rows of the tree, whatever page the rowid was seen on.
        if (b.type == TableFile::TableLeaf)
            rowids.insert(b.rowids.begin(), b.rowids.end());
        if (m_free.count(p))
            continue;
        if (b.type == TableFile::TableInterior) {
            m_tablePages.push_back(p);
            for (quint32 c : b.children)
                m_links.emplace_back(p, c);
            continue;
        }
        if (b.type != TableFile::TableLeaf)
            continue;
        // Only leaves of this table are read as tables of their own. Its records have its
        // columns, or fewer when columns were added after the row was written; sqlite_sequence
        // holds a name and a number. Damaged cells may look like anything: one cell that reads
        // as this table's is enough.
        int plausible = 0, sequence = 0, readable = 0;
        for (int at : b.cellOffsets) {
            const int n = TableFile::recordColumnCount(page, at);
            if (n < 0)
                continue;
            ++readable;
            if (n >= fewest && n <= columns) {
                ++plausible;
            } else if (n == 2) {
                const auto r = TableFile::readSmallRecord(page, at);
                if (r && r->values.value(0).typeId() == QMetaType::QString) {
                    ++sequence;
                    if (r->values.value(0).toString().compare(m_tableName, Qt::CaseInsensitive) == 0)
                        m_sequence = qMax(m_sequence, r->values.value(1).toLongLong());
                }
            }
        }
        const bool ours = plausible > 0 || (readable == 0 && sequence == 0);
        if (!ours)
            continue;
        m_tablePages.push_back(p);
        Leaf leaf;
        leaf.page = p;
        leaf.rowids.assign(b.rowids.begin(), b.rowids.end());
        std::sort(leaf.rowids.begin(), leaf.rowids.end());
        m_leaves.push_back(std::move(leaf));
    }
    m_candidates.assign(rowids.begin(), rowids.end());
}

quint32 TableSalvage::mainRootFromPages() const
{
    // The root of the table's tree is the table page that no inner page points to; of several,
    // the one above the most pages.
    std::multimap<quint32, quint32> children;
    std::set<quint32> pointedTo;
    for (const auto& link : m_links) {
        children.emplace(link.first, link.second);
        pointedTo.insert(link.second);
    }
    quint32 best = 0;
    size_t bestSize = 0;
    for (quint32 p : m_tablePages) {
        if (pointedTo.count(p))
            continue;
        std::set<quint32> seen{p};
        std::vector<quint32> todo{p};
        while (!todo.empty()) {
            const quint32 at = todo.back();
            todo.pop_back();
            auto range = children.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                if (seen.insert(it->second).second)
                    todo.push_back(it->second);
        }
        if (seen.size() > bestSize) {
            best = p;
            bestSize = seen.size();
        }
    }
    return best;
}

bool TableSalvage::writeFirstPage(const QList<TableFile::MasterEntry>& entries)
{
    m_db.close();
    const QByteArray page = TableFile::firstPage(m_pageSize, m_pages, m_userVersion, entries);
    if (page.isEmpty())
        return false;
    QFile f(m_copy);
    if (!f.open(QIODevice::ReadWrite) || f.write(page) != page.size())
        return false;
    f.close();
    return openCopy();
}

void TableSalvage::readThrough(const QString& table, const QString& select, const std::vector<qint64>& candidates,
                               const Sink& sink, const std::function<void(qint64)>& tick)
{
    RowReader reader(m_db, table, select, sink, &m_errors);
    reader.read(candidates, tick);
}

void TableSalvage::read(const Sink& sink, const std::function<void(int)>& progress)
{
    const Sink remember = [this, &sink](qint64 rowid, sqlite3_stmt* row, int first) {
        m_read.insert(rowid);
        return sink(rowid, row, first);
    };
    const qint64 total = qMax<qint64>(1, qint64(m_candidates.size()));
    const auto tick = [&](qint64 done) {
        if (progress)
            progress(int(qBound<qint64>(qint64(0), done * 70 / total, qint64(70))));
    };

    // The table's own tree first.
    bool throughTree = false;
    if (m_ownSchema && openCopy()) {
        readThrough(m_tableName, quotedSelect(), m_candidates, remember, tick);
        throughTree = true;
    } else if (const quint32 root = mainRootFromPages()) {
        if (writeFirstPage({{QStringLiteral("zol_radice"), root, genericCreate(QStringLiteral("zol_radice"))}})) {
            readThrough(QStringLiteral("zol_radice"), genericSelect(), m_candidates, remember, tick);
            throughTree = true;
        }
    }
    if (!throughTree)
        ++m_errors;

    // Then every leaf page that holds a rowid not read yet, read as a table of its own: pages
    // that the tree no longer reaches, or reaches wrongly. After a failure also a leaf whose
    // cells could not be told. A few at a time, as many as one first page can describe.
    std::vector<const Leaf*> pending;
    for (const Leaf& leaf : m_leaves) {
        const bool unread =
            (leaf.rowids.empty() && m_errors > 0) ||
            std::any_of(leaf.rowids.begin(), leaf.rowids.end(), [this](qint64 r) { return m_read.count(r) == 0; });
        if (unread)
            pending.push_back(&leaf);
    }
    if (pending.empty()) {
        if (progress)
            progress(100);
        return;
    }
    size_t next = 0;
    while (next < pending.size()) {
        QList<TableFile::MasterEntry> batch;
        size_t end = next;
        while (end < pending.size()) {
            const QString name = QStringLiteral("zol_p%1").arg(pending[end]->page);
            batch << TableFile::MasterEntry{name, pending[end]->page, genericCreate(name)};
            if (TableFile::firstPage(m_pageSize, m_pages, m_userVersion, batch).isEmpty()) {
                batch.removeLast();
                break;
            }
            ++end;
        }
        if (batch.isEmpty() || !writeFirstPage(batch)) {
            ++m_errors;
            break;
        }
        for (size_t i = next; i < end; ++i)
            readThrough(QStringLiteral("zol_p%1").arg(pending[i]->page), genericSelect(), pending[i]->rowids, remember,
                        {});
        next = end;
        if (progress)
            progress(70 + int(next * 30 / pending.size()));
    }
    m_db.close();
    if (progress)
        progress(100);
}

} // namespace zol
