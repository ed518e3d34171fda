#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace zol {

// What a table file says of itself in its first 100 bytes (SQLite's database header).
struct TableFileHeader
{
    bool magic = false; // "SQLite format 3"
    int pageSize = 0;   // 0 when the stored value is not a valid page size
    int writeVersion = 0;
    int readVersion = 0;
    int reserved = 0;
    quint32 changeCounter = 0;
    quint32 pageCount = 0;
    quint32 freelistTrunk = 0;
    quint32 freelistCount = 0;
    quint32 schemaFormat = 0;
    quint32 encoding = 0;
    qint32 userVersion = 0;
    quint32 validFor = 0;
    bool fractionsOk = false;

    static TableFileHeader parse(const QByteArray& bytes);
    // Every field within what this program's files hold: the header can be trusted.
    bool sane() const;
    // The page count in the header is meant to be used (SQLite ignores it otherwise).
    bool pageCountValid() const { return validFor == changeCounter && pageCount > 0; }
};

// Reads a table file page by page (pages numbered from 1, as SQLite does). A last page cut
// short reads as if padded with zeros, which is what SQLite sees too.
class PageFile
{
public:
    bool open(const QString& path);
    void setPageSize(int pageSize) { m_pageSize = pageSize; }
    int pageSize() const { return m_pageSize; }
    qint64 size() const { return m_size; }
    qint64 pageCount() const { return m_pageSize > 0 ? (m_size + m_pageSize - 1) / m_pageSize : 0; }
    QByteArray page(qint64 number);
    QByteArray read(qint64 offset, int length);

private:
    QFile m_file;
    qint64 m_size = 0;
    int m_pageSize = 4096;
};

namespace TableFile {

enum PageType : quint8 { IndexInterior = 0x02, TableInterior = 0x05, IndexLeaf = 0x0A, TableLeaf = 0x0D };

// The page size a file was written with, from the layout of its pages when its header is lost:
// the size under which most pages start like a b-tree page. 0 when no size fits.
int pageSizeFromLayout(PageFile& file);

// A b-tree page's header and cells as far as they can be read; offset is 100 on page 1.
struct BtreePage
{
    quint8 type = 0;
    int cellCount = 0;
    QList<int> cellOffsets;  // cells whose pointer lies inside the page
    QList<quint32> children; // interior pages: left children and the right child
    QList<qint64> rowids;    // table leaves: the rowid of each readable cell
    bool headerSane = false;
};
BtreePage readBtreePage(const QByteArray& page, int offset, quint32 pageCount);

// The number of columns of the record in a table-leaf cell; -1 when it cannot be read.
int recordColumnCount(const QByteArray& page, int cellOffset);

// A record's fields decoded from a table-leaf cell held wholly on its page: texts and whole
// numbers only, as sqlite_sequence and sqlite_master hold them.
struct SmallRecord
{
    qint64 rowid = 0;
    QVariantList values;
};
std::optional<SmallRecord> readSmallRecord(const QByteArray& page, int cellOffset);

// The pages on the free list, as the header names them; empty when the header is not trusted.
QList<quint32> freelistPages(PageFile& file, const TableFileHeader& header);

// A new first page: a header for pageSize and pageCount and a sqlite_master of the given tables
// (each with a CREATE statement of its own), for reading a file whose first page is lost.
struct MasterEntry
{
    QString name;
    quint32 rootPage = 0;
    QString sql;
};
QByteArray firstPage(int pageSize, quint32 pageCount, qint32 userVersion, const QList<MasterEntry>& entries);
// The 100-byte header alone, with every field set as this program writes it.
QByteArray header(int pageSize, quint32 pageCount, qint32 userVersion);

// What a look at a table file tells without reading it through the engine: whether it is there
// and a file, whether its header and its first and last pages hold together, and a fingerprint
// that changes whenever the file is written.
struct Inspection
{
    enum Status {
        Sound,      // nothing wrong seen
        Suspicious, // something a full check should look at
        Damaged,    // the header or the file's length cannot be right
        Missing,
        NotAFile, // a folder or something else in its place
        Unreadable,
    };
    Status status = Missing;
    QString reason; // for the user, in Italian, when not Sound
    TableFileHeader header;
    qint64 size = 0;
    qint64 modified = 0;    // milliseconds since the epoch
    QByteArray fingerprint; // size, time and the first and last pages
};
Inspection inspect(const QString& path);

// Whether a rollback journal beside the table file holds a change cut short, which the engine
// plays back at the next reading (a journal whose header was never written holds none).
bool hasHotJournal(const QString& path);

} // namespace TableFile
} // namespace zol
