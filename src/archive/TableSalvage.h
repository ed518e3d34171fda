#pragma once

#include "archive/Connection.h"
#include "archive/TableFile.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

struct sqlite3_stmt;

namespace zol {

// Reads every row that the engine can still read from a damaged table file, without changing
// the file. It reads from a private copy whose header is rebuilt (page size from the pages'
// layout when the header is lost, page count from the file's length, a file cut short padded
// as the engine reads it). Rows are read by scanning the table and, past damaged places, by
// looking up each rowid that the file's table pages hold; pages that the table's tree no
// longer reaches (a damaged root or inner page, a lost first page) are read one by one, each
// as a table of its own. Nothing is guessed: every row comes from the engine's own reading of
// a page, and the work is bounded by the number of pages and cells in the file.
class TableSalvage
{
public:
    struct Column
    {
        QString name;
        bool rowidAlias = false;
    };
    // Receives each row read: its rowid and the statement positioned on it, whose columns from
    // firstColumn on are the table's stored columns besides the rowid, in their order. Returns
    // false when it has had this row before (the same rowid and the same values).
    using Sink = std::function<bool(qint64 rowid, sqlite3_stmt* row, int firstColumn)>;

    // table: the name the archive gives the file's table. knownUserVersion: the version stamp
    // recorded for the file, used when its header is lost (-1 when none was recorded).
    TableSalvage(const QString& path, const QString& table, int knownUserVersion);
    ~TableSalvage();

    // Makes the working copy and finds the table's layout; false (see reason()) when the file
    // holds nothing that can be read as this table.
    bool prepare();
    // Reads the rows into sink; progress from 0 to 100.
    void read(const Sink& sink, const std::function<void(int)>& progress);

    QString tableName() const { return m_tableName; }
    QString createTable() const { return m_createTable; }
    QStringList createIndexes() const { return m_createIndexes; }
    QList<Column> columns() const { return m_columns; }
    QStringList storedColumns() const; // the columns besides the rowid, in order
    qint32 userVersion() const { return m_userVersion; }
    qint64 sequence() const { return m_sequence; } // the highest id ever given; 0 when unknown
    bool errorsMet() const { return m_errors > 0; }
    qint64 cellsSeen() const { return qint64(m_candidates.size()); }
    // Whether the file's own schema could be read (else the archive's layout was used).
    bool ownSchema() const { return m_ownSchema; }
    QString reason() const { return m_reason; }

private:
    struct Leaf
    {
        quint32 page = 0;
        std::vector<qint64> rowids;
    };
    bool makeWorkingCopy();
    bool readSchema();
    void takeCensus();
    bool openCopy();
    bool writeFirstPage(const QList<TableFile::MasterEntry>& entries);
    QString genericCreate(const QString& name) const;
    QString genericSelect() const;
    QString quotedSelect() const;
    quint32 mainRootFromPages() const;
    qint32 inferredUserVersion() const;
    void readThrough(const QString& table, const QString& select, const std::vector<qint64>& candidates,
                     const Sink& sink, const std::function<void(qint64)>& tick);

    QString m_path;
    QString m_table;
    int m_knownUserVersion;
    QTemporaryDir m_dir;
    QString m_copy;
    Connection m_db;
    TableFileHeader m_header;
    int m_pageSize = 0;
    quint32 m_pages = 0;
    qint32 m_userVersion = 0;
    bool m_ownSchema = false;
    QString m_tableName;
    QString m_createTable;
    QStringList m_createIndexes;
    QList<Column> m_columns;
    qint64 m_sequence = 0;
    std::vector<Leaf> m_leaves;
    std::vector<qint64> m_candidates; // every rowid that the table's leaf pages hold, sorted
    std::vector<quint32> m_tablePages;
    std::vector<std::pair<quint32, quint32>> m_links; // inner page -> child, of table trees
    std::set<quint32> m_free;                         // pages on the original's free list
    std::unordered_set<qint64> m_read;
    int m_errors = 0;
    QString m_reason;
};

} // namespace zol
