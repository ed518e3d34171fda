/*
 * Reads SQLite's file format byte by byte, without the engine, so a table file can be judged and
 * partly read even when the engine would refuse it, and writes a replacement first page. PageFile
 * serves fixed-size pages numbered from 1, and its page size must be set before page() is used.
 * TableFileHeader decodes the 100-byte header, while readBtreePage, recordColumnCount and
 * readSmallRecord decode pages and cells through big-endian and varint readers that give 0 or
 * false rather than read past the data. pageSizeFromLayout guesses a lost page size by sampling
 * pages. inspect chains these checks in stages and stops at the first stage that fails.
 */
#include "archive/TableFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <limits>

namespace zol {
namespace {

// sizeof kMagic is 16 because it counts the terminating zero byte, so parse checks, and header()
// writes, the zero that ends the format's header string as well as the 15 letters.
const char kMagic[] = "SQLite format 3";

quint32 u32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

int u16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return (int(p[0]) << 8) | int(p[1]);
}

void put32(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// Keeps only the low 16 bits of v, so 65536 would come out as 0; header() stores 1 for it instead.
void put16(QByteArray& b, int at, int v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

bool validPageSize(int size)
{
    // A power of two from 512 to 65536: size & (size - 1) clears the lowest set bit, e.g. 4096 &
    // 4095 is 0 while 3000 & 2999 is not.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// SQLite's variable-length integer at at; false when it runs past end.
bool varint(const QByteArray& b, int at, int end, quint64* value, int* length)
{
    quint64 v = 0;
    // Each of the first eight bytes gives 7 bits, and a set high bit means more follow; a ninth
    // byte gives all 8 bits, so 9 bytes carry 64. E.g. 0x81 0x00 gives (1 << 7) | 0 = 128 with
    // length 2. Reading stops at end or at the array's size, whichever comes first.
    for (int i = 0; i < 9; ++i) {
        if (at + i >= end || at + i >= b.size())
            return false;
        const uchar c = uchar(b.at(at + i));
        if (i == 8) {
            v = (v << 8) | c;
            *value = v;
            *length = 9;
            return true;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            *value = v;
            *length = i + 1;
            return true;
        }
    }
    return false;
}

// Inverse of varint: a value below 0x80 is one byte, and a value with any of its top 8 bits set
// takes the nine-byte form. Any other value splits into 7-bit groups, high first, with the high
// bit set on every group but the last; e.g. 300 gives 0x82 0x2C.
QByteArray encodeVarint(quint64 v)
{
    if (v < 0x80)
        return QByteArray(1, char(v));
    if (v >> 56) {
        QByteArray out(9, '\0');
        out[8] = char(v & 0xff);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            out[i] = char((v & 0x7f) | 0x80);
            v >>= 7;
        }
        return out;
    }
    QByteArray groups;
    while (v) {
        groups.prepend(char(v & 0x7f));
        v >>= 7;
    }
    for (int i = 0; i < groups.size() - 1; ++i)
        groups[i] = char(groups.at(i) | 0x80);
    return groups;
}

// The size in bytes of a field of the given serial type.
qint64 fieldSize(quint64 type)
{
    // Types 0 to 9 have fixed sizes: null, integers of 1, 2, 3, 4, 6 and 8 bytes, an 8-byte real,
    // and the constants 0 and 1. Reserved 10 and 11 give -1. From 12 on, even types are blobs of
    // (type - 12) / 2 bytes and odd ones are texts of (type - 13) / 2 bytes, e.g. 23 is a 5-byte
    // text.
    static const int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return fixed[type];
    if (type < 12)
        return -1;
    return qint64((type - (type % 2 ? 13 : 12)) / 2);
}

} // namespace

// --- TableFileHeader

TableFileHeader TableFileHeader::parse(const QByteArray& b)
{
    TableFileHeader h;
    if (b.size() < 100)
        return h;
    h.magic = b.startsWith(QByteArray(kMagic, sizeof kMagic));
    const int raw = u16(b, 16);
    // A stored 1 stands for 65536, which 16 bits cannot hold; any other value that is not a valid
    // size leaves pageSize 0.
    const int size = raw == 1 ? 65536 : raw;
    h.pageSize = validPageSize(size) ? size : 0;
    h.writeVersion = uchar(b.at(18));
    h.readVersion = uchar(b.at(19));
    h.reserved = uchar(b.at(20));
    h.fractionsOk = uchar(b.at(21)) == 64 && uchar(b.at(22)) == 32 && uchar(b.at(23)) == 32;
    // Fields at their SQLite header offsets: 24 change counter, 28 page count, 32 first free-list
    // trunk, 36 free page count, 44 schema format, 56 text encoding, 60 user version, and 92 the
    // change counter for which the page count holds.
    h.changeCounter = u32(b, 24);
    h.pageCount = u32(b, 28);
    h.freelistTrunk = u32(b, 32);
    h.freelistCount = u32(b, 36);
    h.schemaFormat = u32(b, 44);
    h.encoding = u32(b, 56);
    h.userVersion = qint32(u32(b, 60));
    h.validFor = u32(b, 92);
    return h;
}

bool TableFileHeader::sane() const
{
    // Both versions must be 1 or 2, with no reserved bytes per page, the fixed fractions, a valid
    // page size, a schema format up to 4 and an encoding up to 3; 0 passes both of the last two.
    return magic && pageSize > 0 && (writeVersion == 1 || writeVersion == 2) &&
           (readVersion == 1 || readVersion == 2) && reserved == 0 && fractionsOk && schemaFormat <= 4 && encoding <= 3;
}

// --- PageFile

bool PageFile::open(const QString& path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    return true;
}

QByteArray PageFile::read(qint64 offset, int length)
{
    QByteArray out;
    if (offset < 0 || offset >= m_size || !m_file.seek(offset))
        return out;
    out = m_file.read(length);
    // A short read is padded with zeros to length: the last page of a file cut 1000 bytes into it
    // reads as those 1000 bytes and 3096 zeros at page size 4096.
    if (out.size() < length)
        out.append(QByteArray(length - out.size(), '\0'));
    return out;
}

QByteArray PageFile::page(qint64 number)
{
    // Page n starts at (n - 1) * pageSize, e.g. page 3 at 8192 with 4096-byte pages; a number
    // outside 1..pageCount gives a page of zeros.
    if (number < 1 || number > pageCount())
        return QByteArray(m_pageSize, '\0');
    return read((number - 1) * m_pageSize, m_pageSize);
}

namespace TableFile {

BtreePage readBtreePage(const QByteArray& page, int offset, quint32 pageCount)
{
    BtreePage p;
    const int size = int(page.size());
    if (offset >= size)
        return p;
    p.type = quint8(page.at(offset));
    const bool interior = p.type == TableInterior || p.type == IndexInterior;
    if (p.type != TableInterior && p.type != TableLeaf && p.type != IndexInterior && p.type != IndexLeaf)
        return p;
    const int headerLength = interior ? 12 : 8;
    if (offset + headerLength > size)
        return p;
    const int freeblock = u16(page, offset + 1);
    p.cellCount = u16(page, offset + 3);
    int content = u16(page, offset + 5);
    if (content == 0)
        content = 65536;
    const int fragmented = uchar(page.at(offset + 7));
    const int pointersEnd = offset + headerLength + 2 * p.cellCount;
    quint32 right = interior ? u32(page, offset + 8) : 0;
    // Sane means the pointer array fits, cell content starts within the page and, when there are
    // cells, after the pointers, and there are at most 60 fragmented bytes. Any first freeblock
    // must lie after the pointers with room for its 4-byte header, and an interior page's right
    // child must name a page from 2 to pageCount.
    p.headerSane = pointersEnd <= size && content <= size && (p.cellCount == 0 || content >= pointersEnd) &&
                   fragmented <= 60 && (freeblock == 0 || (freeblock >= pointersEnd && freeblock <= size - 4)) &&
                   (!interior || (right >= 2 && right <= pageCount));
    // Pointers read are capped to what the page can hold after its header, e.g. 2044 for a
    // 4096-byte leaf at offset 0, so a cell count that is too large does not read past the page.
    const int cells = qMin(p.cellCount, (size - offset - headerLength) / 2);
    for (int i = 0; i < cells; ++i) {
        // The engine follows a pointer wherever it points within the page (it checks cells only
        // when asked to): so does this reading, or a rowid that a lookup finds could be missed.
        const int at = u16(page, offset + headerLength + 2 * i) & (size - 1);
        p.cellOffsets << at;
        if (interior) {
            const quint32 child = u32(page, at);
            if (child >= 2 && child <= pageCount)
                p.children << child;
        } else if (p.type == TableLeaf) {
            // A table-leaf cell starts with the payload size and then the rowid, both varints; a
            // cell whose varints run past the page adds no rowid, so rowids can be shorter than
            // cellOffsets.
            quint64 payload = 0, rowid = 0;
            int n1 = 0, n2 = 0;
            if (varint(page, at, size, &payload, &n1) && varint(page, at + n1, size, &rowid, &n2))
                p.rowids << qint64(rowid);
        }
    }
    if (interior && right >= 2 && right <= pageCount)
        p.children << right;
    return p;
}

// Counts the serial types in the record header without reading its body. Gives -1 when the leading
// varints fail, when the header size is below its own varint's length, above the payload or past
// the page, or on a reserved type 10 or 11. E.g. header bytes 0x04 0x01 0x17 0x00 give 3 columns.
int recordColumnCount(const QByteArray& page, int cellOffset)
{
    const int size = int(page.size());
    quint64 payload = 0, rowid = 0, headerSize = 0;
    int n1 = 0, n2 = 0, n3 = 0;
    if (!varint(page, cellOffset, size, &payload, &n1) || !varint(page, cellOffset + n1, size, &rowid, &n2))
        return -1;
    const int start = cellOffset + n1 + n2;
    if (!varint(page, start, size, &headerSize, &n3) || headerSize < quint64(n3) || headerSize > payload ||
        start + qint64(headerSize) > size)
        return -1;
    int at = start + n3;
    const int end = start + int(headerSize);
    int columns = 0;
    while (at < end) {
        quint64 type = 0;
        int n = 0;
        if (!varint(page, at, end, &type, &n) || fieldSize(type) < 0)
            return -1;
        at += n;
        ++columns;
    }
    return columns;
}

std::optional<SmallRecord> readSmallRecord(const QByteArray& page, int cellOffset)
{
    const int size = int(page.size());
    quint64 payload = 0, rowid = 0, headerSize = 0;
    int n1 = 0, n2 = 0, n3 = 0;
    if (!varint(page, cellOffset, size, &payload, &n1) || !varint(page, cellOffset + n1, size, &rowid, &n2))
        return std::nullopt;
    const int start = cellOffset + n1 + n2;
    // The whole payload must lie on the page, so a cell spilling onto overflow pages gives
    // nullopt; the body starts at start + headerSize, right after the header.
    if (start + qint64(payload) > size || !varint(page, start, size, &headerSize, &n3) || headerSize > payload)
        return std::nullopt;
    SmallRecord r;
    r.rowid = qint64(rowid);
    int at = start + n3;
    const int headerEnd = start + int(headerSize);
    int body = headerEnd;
    const int end = start + int(payload);
    while (at < headerEnd) {
        quint64 type = 0;
        int n = 0;
        if (!varint(page, at, headerEnd, &type, &n))
            return std::nullopt;
        at += n;
        const qint64 len = fieldSize(type);
        if (len < 0 || body + len > end)
            return std::nullopt;
        if (type == 0) {
            r.values << QVariant();
        } else if (type <= 6) {
            qint64 v = qint8(page.at(body)); // sign from the first byte
            for (int i = 1; i < len; ++i)
                v = (v << 8) | uchar(page.at(body + i));
            r.values << QVariant(v);
        } else if (type == 8 || type == 9) {
            r.values << QVariant(qint64(type - 8));
        } else if (type == 7) {
            r.values << QVariant(); // a real number: not held by the tables read this way
        } else if (type % 2) {
            r.values << QVariant(QString::fromUtf8(page.constData() + body, int(len)));
        } else {
            r.values << QVariant(page.mid(body, int(len)));
        }
        body += int(len);
    }
    return r;
}

// A trunk page holds the next trunk at bytes 0 to 3, its leaf count at bytes 4 to 7 and then the
// leaf page numbers; out lists each trunk followed by its leaves. Pages are read at the file's
// current page size, which the caller sets first.
QList<quint32> freelistPages(PageFile& file, const TableFileHeader& header)
{
    QList<quint32> out;
    if (!header.sane() || header.freelistTrunk == 0)
        return out;
    const quint32 pages = quint32(file.pageCount());
    QSet<quint32> seen;
    quint32 trunk = header.freelistTrunk;
    // At most pageSize / 4 - 2 leaves fit a trunk, e.g. 1022 at 4096 bytes; a larger count ends
    // the walk with that trunk listed but none of its leaves, and the seen set ends a chain that
    // loops.
    const int perTrunk = file.pageSize() / 4 - 2;
    while (trunk >= 2 && trunk <= pages && !seen.contains(trunk)) {
        seen.insert(trunk);
        out << trunk;
        const QByteArray p = file.page(trunk);
        const quint32 count = u32(p, 4);
        if (count > quint32(perTrunk))
            break;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 leaf = u32(p, 8 + 4 * qint64(i));
            if (leaf >= 2 && leaf <= pages)
                out << leaf;
        }
        trunk = u32(p, 0);
    }
    return out;
}

int pageSizeFromLayout(PageFile& file)
{
    static const int candidates[] = {4096, 1024, 2048, 8192, 16384, 32768, 65536, 512};
    const int original = file.pageSize();
    struct Score
    {
        int size;
        double fraction;
    };
    QList<Score> scores;
    double best = 0;
    for (int size : candidates) {
        file.setPageSize(size);
        const qint64 pages = file.pageCount();
        if (pages < 1)
            continue;
        // Big files are sampled: a few thousand pages tell the size as well as all of them.
        const qint64 step = qMax<qint64>(1, pages / 4096);
        int sane = 0, looked = 0;
        // E.g. 409600 pages give a step of 100, so about 4096 pages are looked at; page 1 is read
        // past its 100-byte file header.
        for (qint64 n = 1; n <= pages; n += step) {
            const QByteArray p = file.page(n);
            ++looked;
            if (readBtreePage(p, n == 1 ? 100 : 0, quint32(pages)).headerSane)
                ++sane;
        }
        const double fraction = looked ? double(sane) / looked : 0;
        scores << Score{size, fraction};
        best = qMax(best, fraction);
    }
    file.setPageSize(original);
    if (best <= 0)
        return 0;
    // A multiple of the real size also lands on page starts only: the smallest size that does
    // about as well as the best is the real one.
    int chosen = 0;
    // E.g. for a file written with 4096-byte pages, 8192 also reads only page starts and scores
    // about as well, while 2048 lands mid-page half the time, so 4096 is the smallest size within
    // 90 percent of the best. The order of the candidates does not change the result.
    for (const Score& s : scores)
        if (s.fraction >= best * 0.9 && (chosen == 0 || s.size < chosen))
            chosen = s.size;
    return chosen;
}

QByteArray header(int pageSize, quint32 pageCount, qint32 userVersion)
{
    QByteArray h(100, '\0');
    h.replace(0, int(sizeof kMagic), QByteArray(kMagic, sizeof kMagic));
    put16(h, 16, pageSize == 65536 ? 1 : pageSize);
    h[18] = 1;
    h[19] = 1;
    h[20] = 0;
    h[21] = 64;
    h[22] = 32;
    h[23] = 32;
    put32(h, 24, 1);         // change counter
    put32(h, 28, pageCount); // pages in the file
    put32(h, 40, 1);         // schema cookie
    put32(h, 44, 4);         // schema format
    put32(h, 56, 1);         // UTF-8
    put32(h, 60, quint32(userVersion));
    put32(h, 92, 1);       // the page count is valid for change 1
    put32(h, 96, 3040001); // the engine version that wrote it
    return h;
}

QByteArray firstPage(int pageSize, quint32 pageCount, qint32 userVersion, const QList<MasterEntry>& entries)
{
    QByteArray page(pageSize, '\0');
    page.replace(0, 100, header(pageSize, pageCount, userVersion));
    QList<QByteArray> cells;
    qint64 rowid = 1;
    for (const MasterEntry& e : entries) {
        const QByteArray type = QByteArrayLiteral("table");
        const QByteArray name = e.name.toUtf8();
        const QByteArray sql = e.sql.toUtf8();
        // Five columns: type, name, tbl_name (the entry's name again), rootpage as a 4-byte
        // integer of serial type 4, and sql; a text of n bytes has serial type 2n + 13, e.g.
        // "table" gives 23.
        QByteArray types = encodeVarint(quint64(type.size()) * 2 + 13) + encodeVarint(quint64(name.size()) * 2 + 13) +
                           encodeVarint(quint64(name.size()) * 2 + 13) + encodeVarint(4) +
                           encodeVarint(quint64(sql.size()) * 2 + 13);
        QByteArray root(4, '\0');
        put32(root, 0, e.rootPage);
        QByteArray record = encodeVarint(quint64(types.size()) + 1) + types + type + name + name + root + sql;
        // pageSize - 35 is the largest payload a table-leaf cell keeps wholly on its page.
        if (record.size() > pageSize - 35)
            return {}; // would need an overflow page
        cells << encodeVarint(quint64(record.size())) + encodeVarint(quint64(rowid++)) + record;
    }
    // Cells are packed from the page's end downward, while the pointer array starts at 108, after
    // the 100-byte file header and the 8-byte leaf header. E.g. at 4096 a first cell of 60 bytes
    // lands at 4036, and 4036 is written at 108. Content must stay above the whole array, which
    // ends at 114 for three cells.
    int content = pageSize;
    const int pointers = 108;
    for (int i = 0; i < cells.size(); ++i) {
        content -= int(cells.at(i).size());
        if (content < pointers + 2 * int(cells.size()))
            return {};
        page.replace(content, int(cells.at(i).size()), cells.at(i));
        put16(page, pointers + 2 * i, content);
    }
    page[100] = char(TableLeaf);
    put16(page, 101, 0);
    put16(page, 103, int(cells.size()));
    put16(page, 105, content == 65536 ? 0 : content);
    page[107] = 0;
    return page;
}

// --- Inspection

Inspection inspect(const QString& path)
{
    Inspection r;
    const QString file = QFileInfo(path).fileName();
    const QFileInfo info(path);
    if (!info.exists()) {
        r.status = Inspection::Missing;
        r.reason = QStringLiteral("il file %1 non si trova nella cartella dei dati").arg(file);
        return r;
    }
    if (!info.isFile()) {
        r.status = Inspection::NotAFile;
        r.reason = info.isDir() ? QStringLiteral("al posto del file %1 c'è una cartella").arg(file)
                                : QStringLiteral("%1 non è un file").arg(file);
        return r;
    }
    r.size = info.size();
    r.modified = info.lastModified().toMSecsSinceEpoch();
    PageFile pages;
    if (!pages.open(path)) {
        r.status = Inspection::Unreadable;
        r.reason = QStringLiteral("il file %1 non può essere letto (permessi insufficienti)").arg(file);
        return r;
    }
    r.header = TableFileHeader::parse(pages.read(0, 100));
    const TableFileHeader& h = r.header;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(r.size) + ' ' + QByteArray::number(r.modified) + ' ');
    r.status = Inspection::Sound;
    // A zero pageSize stops here, before the length check divides by it.
    if (r.size == 0 || !h.magic || h.pageSize == 0) {
        r.status = Inspection::Damaged;
        r.reason = QStringLiteral("l'intestazione del file %1 è danneggiata").arg(file);
    } else if (r.size % h.pageSize != 0 || (h.pageCountValid() && qint64(h.pageCount) * h.pageSize != r.size)) {
        r.status = Inspection::Damaged;
        r.reason = QStringLiteral("la lunghezza del file %1 non è quella di una tabella intera").arg(file);
    } else if (!h.sane()) {
        r.status = Inspection::Damaged;
        r.reason = QStringLiteral("l'intestazione del file %1 è danneggiata").arg(file);
    }
    if (r.status != Inspection::Sound) {
        hash.addData(pages.read(0, 100));
        r.fingerprint = hash.result().toHex();
        return r;
    }
    pages.setPageSize(h.pageSize);
    const quint32 count = quint32(pages.pageCount());
    const QByteArray first = pages.page(1);
    const QByteArray last = pages.page(count);
    // The first and last pages complete the fingerprint, which is set before the first-page check
    // so that a file found damaged there still has one.
    hash.addData(first);
    hash.addData(last);
    r.fingerprint = hash.result().toHex();
    if (!readBtreePage(first, 100, count).headerSane) {
        r.status = Inspection::Damaged;
        r.reason = QStringLiteral("la prima pagina del file %1 è danneggiata").arg(file);
        return r;
    }
    if (count > 1) {
        const BtreePage tail = readBtreePage(last, 0, count);
        const bool btree = tail.type == TableLeaf || tail.type == TableInterior || tail.type == IndexLeaf ||
                           tail.type == IndexInterior;
        // The last page is a b-tree page, an overflow page or a free page: anything else, or an
        // empty page where nothing is free, is for the full check to judge.
        const bool zero = last.count('\0') == last.size();
        // Suspicious when a b-tree page's header is not sane, when another page's first four
        // bytes, read as the next page number of an overflow or trunk page, lie past the last
        // page, or when an all-zero page cannot be free because the header counts no free pages.
        if ((btree && !tail.headerSane) || (!btree && u32(last, 0) > count) || (zero && h.freelistCount == 0)) {
            r.status = Inspection::Suspicious;
            r.reason = QStringLiteral("l'ultima pagina del file %1 non è leggibile").arg(file);
        }
    }
    return r;
}

bool hasHotJournal(const QString& path)
{
    // True only when the file named path plus "-journal" opens and its first eight bytes equal
    // these fixed bytes; a missing, unreadable or shorter journal gives false.
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    QFile journal(path + QStringLiteral("-journal"));
    return journal.open(QIODevice::ReadOnly) && journal.read(8) == magic;
}

} // namespace TableFile
} // namespace zol
