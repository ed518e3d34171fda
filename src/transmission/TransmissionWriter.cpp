/*
 * Encodes each record into a byte buffer and hands the buffer to the device only once it has
 * reached the block size, so the device sees few large writes. writeRecord adds the record's bytes
 * and CR LF, then calls flush when the buffer holds kBlockSize bytes or more. flush loops until
 * the device has taken every byte. fail keeps only the first failure, and from then on both public
 * methods return false at once. The caller must call flush at the end to write what the last
 * records left in the buffer.
 */
#include "transmission/TransmissionWriter.h"

#include "archive/Cp1252.h"
#include "transmission/TransmissionRecords.h"

#include <QIODevice>

namespace zol {
namespace {
constexpr qsizetype kBlockSize = 256 * 1024;
}

TransmissionWriter::TransmissionWriter(QIODevice* device) : m_device(device)
{
    // This leaves room for a full block plus one more record and its CR LF, because a record is
    // appended before the size is checked.
    m_buffer.reserve(kBlockSize + Transmission::kRecordLength + 2);
}

bool TransmissionWriter::fail(Failure kind, const QString& why)
{
    if (m_failure == Failure::None) {
        m_failure = kind;
        m_error = why;
    }
    return false;
}

bool TransmissionWriter::writeRecord(const QString& record)
{
    if (m_failure != Failure::None)
        return false;
    if (record.size() != Transmission::kRecordLength)
        return fail(
            Failure::Record,
            QStringLiteral("Record di %1 caratteri invece di %2.").arg(record.size()).arg(Transmission::kRecordLength));
    // Straight into the buffer, one byte per character.
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + Transmission::kRecordLength + 2);
    char* out = m_buffer.data() + start;
    for (const QChar c : record) {
        // Plain ASCII, the bulk of every record, is its own byte.
        const int b = c.unicode() < 0x80 ? int(c.unicode()) : Cp1252::byteOf(c);
        if (b < 0) {
            // The rejected record's bytes already written are dropped, so the buffer holds only
            // whole records.
            m_buffer.truncate(start);
            return fail(Failure::Record,
                        QStringLiteral("Il record contiene il carattere \"%1\", che non si può scrivere nel file.")
                            .arg(Cp1252::firstUnencodable(record)));
        }
        *out++ = char(b);
    }
    *out++ = '\r';
    *out = '\n';
    ++m_records;
    // With 370 bytes per record, 708 records fill 261960 bytes, which is below 262144, so nothing
    // is written; the 709th brings the buffer to 262330 and triggers a flush.
    return m_buffer.size() < kBlockSize || flush();
}

bool TransmissionWriter::flush()
{
    if (m_failure != Failure::None)
        return false;
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        const qint64 n = m_device->write(m_buffer.constData() + done, m_buffer.size() - done);
        if (n <= 0)
            return fail(Failure::Device, m_device->errorString().isEmpty() ? QStringLiteral("Scrittura non riuscita.")
                                                                           : m_device->errorString());
        done += n;
    }
    m_buffer.clear();
    return true;
}

} // namespace zol
