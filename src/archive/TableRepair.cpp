/*
 * Rebuilds a damaged table file row by row. repairTableFile plays back any leftover journal and
 * holds the file under an exclusive lock. It lets TableSalvage read whatever rows it can, and
 * Rebuild writes them inside one transaction into path plus ".nuovo"; rows whose id is out of
 * range, or already taken with other values, are held and given new ids after the rest. The
 * counter, indexes and user_version follow, then an integrity check and a row count. Only then is
 * the damaged file copied beside it as ".danneggiata" and replaced, and any failure removes the
 * ".nuovo" files.
 */
#include "archive/TableRepair.h"

#include "archive/Connection.h"
#include "archive/Platform.h"
#include "archive/Schema.h"
#include "archive/TableSalvage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zol {

QString TableRepairResult::summary() const
{
    QString s = QStringLiteral("Tabella %1: recuperate %2 righe su %3").arg(table).arg(rowsRecovered).arg(rowsReadable);
    if (rowsRenumbered > 0)
        s += QStringLiteral(" (%1 con un nuovo numero, il loro era danneggiato)").arg(rowsRenumbered);
    return s;
}

namespace {

QString pragmaCheck(Connection& db, const QString& schema, const char* pragma)
{
    Statement s = db.prepare(QStringLiteral("PRAGMA \"%1\".%2").arg(schema, QLatin1String(pragma)));
    if (!s.isValid())
        return db.error().text.isEmpty() ? QStringLiteral("controllo non eseguibile") : db.error().text;
    if (!s.step())
        return s.error().isError() ? s.error().text : QStringLiteral("controllo senza risposta");
    const QString first = s.value(0).toString();
    return first == QLatin1String("ok") ? QString() : first;
}

// Doubles inner quotes, e.g. a"b becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The values of a row as stored, for telling two rows read under the same rowid apart.
quint64 rowHash(sqlite3_stmt* row, int first, int count)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    for (int i = 0; i < count; ++i) {
        sqlite3_value* v = sqlite3_column_value(row, first + i);
        const int type = sqlite3_value_type(v);
        h.addData(QByteArray(1, char(type)));
        switch (type) {
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_value_int64(v);
            h.addData(QByteArray(reinterpret_cast<const char*>(&n), sizeof n));
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            h.addData(QByteArray(reinterpret_cast<const char*>(&d), sizeof d));
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* p =
                type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            h.addData(QByteArray::number(n) + ':');
            if (p && n > 0)
                h.addData(QByteArray(static_cast<const char*>(p), n));
            break;
        }
        default:
            break;
        }
    }
    quint64 out = 0;
    std::memcpy(&out, h.result().constData(), sizeof out);
    return out;
}

// A row whose own id cannot be kept, held until the ids in use are known.
struct HeldRow
{
    std::vector<sqlite3_value*> values;
    HeldRow() = default;
    HeldRow(HeldRow&& o) noexcept : values(std::move(o.values)) {}
    HeldRow(const HeldRow&) = delete;
    ~HeldRow()
    {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
};

// Compares in 1 MiB chunks; false when either file cannot be opened, the sizes differ, or a read
// comes back empty before the end. Two empty files compare equal.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20);
        const QByteArray y = fb.read(1 << 20);
        if (x.isEmpty() || x != y)
            return false;
    }
    return fb.atEnd();
}

// Tries path.danneggiata, then .danneggiata.2 up to .danneggiata.999; gives an empty name when all
// are taken.
QString keptName(const QString& path)
{
    const QString base = path + QStringLiteral(".danneggiata");
    if (!QFileInfo::exists(base))
        return base;
    for (int i = 2; i < 1000; ++i) {
        const QString n = base + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(n))
            return n;
    }
    return {};
}

// Writes the rows that the salvage reads into the new file.
class Rebuild
{
public:
    // Prepares INSERT INTO "table" (rowid,"a","b") VALUES (?,?,?): marks starts with the rowid's
    // placeholder and adds one more per column, so with no columns only the rowid is inserted.
    Rebuild(Connection& dst, const TableSalvage& salvage, const std::function<void(int)>& progress)
        : m_progress(progress)
    {
        const QStringList cols = salvage.storedColumns();
        m_count = int(cols.size());
        QStringList names, marks{QStringLiteral("?")};
        for (const QString& c : cols) {
            names << quoted(c);
            marks << QStringLiteral("?");
        }
        const QString list = names.isEmpty() ? QString() : QLatin1Char(',') + names.join(QLatin1Char(','));
        m_insert = dst.prepare(QStringLiteral("INSERT INTO %1 (rowid%2) VALUES (%3)")
                                   .arg(quoted(salvage.tableName()), list, marks.join(QLatin1Char(','))));
    }

    bool ready() const { return m_insert.isValid(); }

    // False when the row was had before.
    bool take(qint64 rowid, sqlite3_stmt* row, int first)
    {
        // Once an insert has failed, every later row is refused, so failed() and error() keep the
        // first failure.
        if (m_failed)
            return false;
        // Two rows under one id are told apart by their values; a row met twice is kept once.
        const quint64 hash = rowHash(row, first, m_count) ^ (quint64(rowid) * 0x9E3779B97F4A7C15ull);
        // Ids outside 1 to 2147483647, such as 0 or a negative rowid, are never inserted as read
        // but are held for renumbering.
        const bool usable = rowid >= 1 && rowid <= std::numeric_limits<qint32>::max();
        if (usable) {
            const auto it = m_seen.find(rowid);
            if (it != m_seen.end()) {
                // E.g. a second row under id 7 with the same values is dropped, while one with
                // other values is held for a new id; a repeat of a held row is dropped too.
                if (it->second == hash || m_heldHashes.count(hash))
                    return false;
                hold(row, first, hash); // another row under the same id
                return true;
            }
            m_seen.emplace(rowid, hash);
            // The statement is reset before each use; parameter 1 is the rowid, and the row's
            // columns, from first on, bind to parameters 2 onward.
            m_insert.reset();
            m_insert.bind(1, rowid);
            for (int i = 0; i < m_count; ++i)
                sqlite3_bind_value(m_insert.handle(), i + 2, sqlite3_column_value(row, first + i));
            if (!m_insert.exec()) {
                m_failed = true;
                m_error = m_insert.error().text;
                return false;
            }
            m_highest = qMax(m_highest, rowid);
            ++m_inserted;
        } else if (m_heldHashes.count(hash)) {
            return false;
        } else {
            hold(row, first, hash);
        }
        // Every 256 rows, -1 asks the caller to repeat its last percent rather than set a new one.
        if ((++m_taken % 256) == 0 && m_progress)
            m_progress(-1);
        return true;
    }

    // Gives the held rows ids after every id in use; false on a failed insert.
    bool placeHeld(qint64 sequence)
    {
        // E.g. with a highest inserted id of 120 and a stored sequence of 150, held rows get 151,
        // 152 and so on, above any id the table has given.
        qint64 next = qMax(m_highest, sequence) + 1;
        for (HeldRow& r : m_held) {
            m_insert.reset();
            m_insert.bind(1, next);
            for (int i = 0; i < m_count; ++i)
                sqlite3_bind_value(m_insert.handle(), i + 2, r.values[size_t(i)]);
            // A failure here sets the error but not failed(): only the return value tells it.
            if (!m_insert.exec()) {
                m_error = m_insert.error().text;
                return false;
            }
            m_highest = next++;
        }
        return true;
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    // Held rows count as readable before placeHeld writes them, and renumbered() still counts them
    // afterwards.
    qint64 readable() const { return m_inserted + qint64(m_held.size()); }
    qint64 renumbered() const { return qint64(m_held.size()); }
    qint64 highest() const { return m_highest; }

private:
    void hold(sqlite3_stmt* row, int first, quint64 hash)
    {
        HeldRow r;
        for (int i = 0; i < m_count; ++i)
            r.values.push_back(sqlite3_value_dup(sqlite3_column_value(row, first + i)));
        m_held.push_back(std::move(r));
        m_heldHashes.emplace(hash, true);
    }

    std::function<void(int)> m_progress;
    Statement m_insert;
    int m_count = 0;
    std::unordered_map<qint64, quint64> m_seen; // rowid -> hash of its values
    std::unordered_map<quint64, bool> m_heldHashes;
    std::vector<HeldRow> m_held;
    qint64 m_inserted = 0;
    qint64 m_taken = 0;
    qint64 m_highest = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace

QString quickCheck(Connection& db, const QString& schema)
{
    return pragmaCheck(db, schema, "quick_check");
}

QString integrityCheck(Connection& db, const QString& schema)
{
    return pragmaCheck(db, schema, "integrity_check");
}

// Removes the rebuilt file and its journal, whichever of them exist.
void removeRepairLeftovers(const QString& path)
{
    for (const char* suffix : {".nuovo", ".nuovo-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

TableRepairResult repairTableFile(const QString& path, const QString& table, const TableRepairOptions& options)
{
    TableRepairResult r;
    r.table = table;
    const QString fresh = path + QStringLiteral(".nuovo");
    // Leftovers of an earlier run are removed first, so the rebuilt file starts from nothing at
    // that name.
    removeRepairLeftovers(path);
    int shown = 0;
    // The percent only rises and tops out at 99, so 100 is sent on its own on success; -1 repeats
    // the last value. E.g. 40 then 30 shows 40 twice.
    const auto report = [&](int percent) {
        if (percent >= 0)
            shown = qMax(shown, qMin(percent, 99));
        if (options.progress)
            options.progress(shown);
    };
    const QFileInfo info(path);
    if (!info.isFile()) {
        r.reason =
            info.exists() ? QStringLiteral("al posto del file c'è una cartella") : QStringLiteral("il file non esiste");
        return r;
    }
    // A journal left by a change cut short is played back first, as any opening of the file does.
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) {
        Connection settle;
        if (settle.open(path))
            settle.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    // The table is held for the whole repair: a change another program wrote meanwhile would be
    // lost when the rebuilt file takes the place of this one. A file too damaged to be locked
    // cannot be in use by anyone either.
    auto hold = std::make_unique<Connection>();
    // Busy or locked means another connection holds the file, and the repair stops. Any other
    // failure to begin drops the connection and goes on without the lock, as does a file that will
    // not open.
    if (hold->open(path) && !hold->exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        const int code = hold->error().code;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            r.reason = QStringLiteral("la tabella è in uso da un altro programma");
            return r;
        }
        hold.reset();
    }
    report(0);

    TableSalvage salvage(path, table, options.knownUserVersion);
    if (!salvage.prepare()) {
        r.reason = salvage.reason();
        return r;
    }
    report(5);

    QString why;
    bool ok = false;
    {
        Connection dst;
        // One transaction holds the table's creation and every insert; the rebuilt file is written
        // at fresh, never at path.
        ok = dst.open(fresh, true) && dst.exec(QStringLiteral("BEGIN")) && dst.exec(salvage.createTable());
        if (!ok)
            why = QStringLiteral("impossibile creare la tabella ricostruita: %1").arg(dst.error().text);
        Rebuild rebuild(dst, salvage, report);
        if (ok && !rebuild.ready()) {
            ok = false;
            why = QStringLiteral("impossibile scrivere la tabella ricostruita: %1").arg(dst.error().text);
        }
        if (ok) {
            // Salvage progress maps onto 5 to 85 percent, e.g. 50 becomes 5 + 40 = 45.
            salvage.read(
                [&rebuild](qint64 rowid, sqlite3_stmt* row, int first) { return rebuild.take(rowid, row, first); },
                [&](int p) { report(5 + p * 80 / 100); });
            r.rowsReadable = rebuild.readable();
            r.rowsRenumbered = rebuild.renumbered();
            if (rebuild.failed()) {
                ok = false;
                why =
                    QStringLiteral("impossibile scrivere una riga nella tabella ricostruita: %1").arg(rebuild.error());
            } else if (r.rowsReadable == 0 && salvage.errorsMet()) {
                ok = false;
                why = QStringLiteral("nessuna riga leggibile");
            } else if (!rebuild.placeHeld(salvage.sequence())) {
                ok = false;
                why =
                    QStringLiteral("impossibile scrivere una riga nella tabella ricostruita: %1").arg(rebuild.error());
            }
        }
        // Ids are never given twice: the counter keeps the highest id the table ever had.
        if (ok &&
            dst.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toInt() >
                0) {
            // Takes the larger of the stored counter and the highest id written, e.g. 150 and 152
            // give 152; the delete, which ignores case, leaves a single entry for the table.
            const qint64 seq = qMax(salvage.sequence(), rebuild.highest());
            ok = dst.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"),
                          QVariantList{salvage.tableName()}) &&
                 dst.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                          QVariantList{salvage.tableName(), seq});
            if (!ok)
                why = QStringLiteral("impossibile scrivere il contatore della tabella: %1").arg(dst.error().text);
        }
        report(86);
        // Indexes are created after the rows, inside the same transaction.
        for (const QString& sql : salvage.createIndexes()) {
            if (!ok)
                break;
            ok = dst.exec(sql);
            if (!ok)
                why = QStringLiteral("impossibile ricreare un indice: %1").arg(dst.error().text);
        }
        // user_version is written after the commit, outside the transaction.
        if (ok && !(ok = dst.exec(QStringLiteral("COMMIT"))))
            why = QStringLiteral("impossibile salvare la tabella ricostruita: %1").arg(dst.error().text);
        if (ok && !(ok = dst.exec(QStringLiteral("PRAGMA user_version=%1").arg(salvage.userVersion()))))
            why = QStringLiteral("impossibile scrivere la versione della tabella: %1").arg(dst.error().text);
        report(92);
        if (ok) {
            const QString problem = integrityCheck(dst, QStringLiteral("main"));
            if (!problem.isEmpty()) {
                ok = false;
                why = QStringLiteral("la tabella ricostruita non supera il controllo: %1").arg(problem);
            }
        }
        if (ok) {
            r.rowsRecovered =
                dst.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(salvage.tableName()))).toLongLong();
            // Fewer rows in the new table than were taken or held means some were lost, and the
            // repair fails.
            if (r.rowsRecovered < r.rowsReadable) {
                ok = false;
                why = QStringLiteral("la tabella ricostruita ha %1 righe invece di %2")
                          .arg(r.rowsRecovered)
                          .arg(r.rowsReadable);
            }
        }
        // dst goes out of scope at the end of this block, before the damaged file is copied or
        // replaced.
        if (!ok && dst.inTransaction())
            dst.exec(QStringLiteral("ROLLBACK"));
    }
    report(96);
    const auto fail = [&](const QString& reason) {
        removeRepairLeftovers(path);
        r.reason = reason;
        r.ok = false;
        return r;
    };
    if (!ok)
        return fail(why);

    // The damaged file is kept beside the rebuilt one, and read back before anything replaces it.
    const QString kept = keptName(path);
    if (kept.isEmpty())
        return fail(QStringLiteral("troppe copie danneggiate conservate accanto alla tabella"));
    // A copy that fails, or reads back different, is removed before giving up.
    if (!QFile::copy(path, kept) || !sameBytes(path, kept)) {
        QFile::remove(kept);
        return fail(QStringLiteral("impossibile conservare una copia del file danneggiato"));
    }
    // A journal beside the damaged file belongs to it: played back onto the rebuilt file it would
    // damage it.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::rename(journal, kept + QStringLiteral("-journal"))) {
        QFile::remove(kept);
        return fail(QStringLiteral("impossibile spostare il giornale del file danneggiato"));
    }
    // Windows cannot replace a file that is still open.
    hold.reset();
    QString err;
    // On failure the journal goes back beside the original, and the kept copy is removed.
    if (!platform::replaceFile(fresh, path, &err)) {
        QFile::rename(kept + QStringLiteral("-journal"), journal);
        QFile::remove(kept);
        return fail(QStringLiteral("impossibile sostituire il file: %1").arg(err));
    }
    removeRepairLeftovers(path);
    r.ok = true;
    r.rebuilt = true;
    r.keptPath = kept;
    if (options.progress)
        options.progress(100);
    return r;
}

} // namespace zol
