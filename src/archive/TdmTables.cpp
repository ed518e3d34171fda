// The data module's opening and closing of the ten tables: the checks at opening, the repair of a
// damaged table, tables that cannot be opened, and damage met while the tables are in use.
#include "archive/Tdm.h"

#include "archive/TableFile.h"
#include "interaction/Interaction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

namespace zol {
namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The indexes of the current layout that a table file made by an older installation lacks are
// added when the table is opened (the link tables' indexes on the registry ids came later than
// the tables). Like the other background statements on the archive, a failure (a read-only file,
// a column an older layout does not have yet) is ignored and the next opening tries again.
void addMissingIndexes(Connection& db, const QString& table)
{
    const TableDef* def = Schema::table(table);
    if (!def)
        return;
    for (const IndexDef& i : def->indexes) {
        // Only a missing index is written: a file held by another program is then never waited for.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type = 'index' AND name = ?")
                          .arg(quoted(table)),
                      {i.name})
                .toInt() != 0)
            continue;
        db.exec(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2.%3 ON %4 (%5)")
                    .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(table), i.name, def->name,
                         i.columns.join(QStringLiteral(", "))));
    }
}

const QString kServerKeepsIntegrity =
    QStringLiteral("l'archivio è sul server PostgreSQL, che custodisce da sé l'integrità delle sue tabelle: non "
                   "c'è nulla da riparare");

QString irreparableMessage(const QString& fileName)
{
    return QStringLiteral("Attenzione la Tabella \"%1\" risulta danneggiata\n"
                          "in modo irreversibile oppure é in uso da un altro\n"
                          "Utente. Utilizzare il menu Utilità e la funzione\n"
                          "Riparazione archivi per ripristinarla.")
        .arg(fileName);
}

void pause(int milliseconds)
{
    if (milliseconds <= 0 || !QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The reason, for the user, why the engine refused to attach a file that is not damaged.
QString refusal(const SqlError& e, const QString& fileName)
{
    switch (e.code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("il file %1 è in uso da un altro programma").arg(fileName);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("il file %1 non può essere modificato (permessi insufficienti)").arg(fileName);
    case SQLITE_CANTOPEN:
        return QStringLiteral("il file %1 non può essere aperto").arg(fileName);
    default:
        return QStringLiteral("il file %1 non può essere aperto (%2)").arg(fileName, e.text);
    }
}

// Guards the opening's own checks: damage they meet is judged by them, not reported as met in use.
class Checking
{
public:
    explicit Checking(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~Checking() { m_flag = m_before; }

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

bool Tdm::isTableOpen(const QString& table) const
{
    if (!m_db.isOpen())
        return false;
    if (m_db.isServer())
        return m_serverTables.contains(table.toUpper());
    Statement s = const_cast<Connection&>(m_db).prepare(
        QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ? COLLATE NOCASE"));
    s.bind(1, table.toUpper());
    return s.isValid() && s.step();
}

Tdm::Verdict Tdm::attachAndCheck(const QString& table, const QString& path, std::optional<bool> full, QString* reason)
{
    Checking checking(m_checking);
    const QString file = QFileInfo(path).fileName();
    // A change cut short is played back first, as the engine does at any reading: until then the
    // file's length and header are those of the half-made change.
    const bool journal = TableFile::hasHotJournal(path);
    if (journal) {
        Connection settle;
        if (settle.open(path))
            settle.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    const TableFile::Inspection look = TableFile::inspect(path);
    switch (look.status) {
    case TableFile::Inspection::Missing:
    case TableFile::Inspection::NotAFile:
    case TableFile::Inspection::Unreadable:
        *reason = look.reason;
        return Verdict::Unavailable;
    case TableFile::Inspection::Damaged:
        *reason = look.reason;
        return Verdict::Damaged;
    case TableFile::Inspection::Sound:
    case TableFile::Inspection::Suspicious:
        break;
    }
    // The full check when the file is not as it was at the last clean close: written since (a
    // session that ended without closing, another program, a restore), or never recorded.
    const CloseRecord::Entry recorded = m_record.entries.value(table.toUpper());
    const bool unchanged = !recorded.fingerprint.isEmpty() && recorded.fingerprint == look.fingerprint;
    const bool fullCheck = full.value_or(!unchanged || journal || look.status == TableFile::Inspection::Suspicious);

    if (!m_db.attach(table, path)) {
        const SqlError e = m_db.error();
        if (Connection::isDamage(e)) {
            *reason = QStringLiteral("il file %1 è danneggiato (%2)").arg(file, e.text);
            return Verdict::Damaged;
        }
        *reason = refusal(e, file);
        return Verdict::Unavailable;
    }
    const auto damaged = [&](const QString& why) {
        m_db.detach(table);
        *reason = why;
        return Verdict::Damaged;
    };
    const QString schema = quoted(table);
    // The table's description, and the indexes of the table.
    bool found = false, foreign = false;
    QStringList indexes;
    {
        Statement s =
            m_db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master").arg(schema));
        while (s.isValid() && s.step()) {
            const QString type = s.value(0).toString();
            const QString name = s.value(1).toString();
            if (type == QLatin1String("table") && name.compare(table, Qt::CaseInsensitive) == 0)
                found = true;
            else if (type == QLatin1String("table") && !name.startsWith(QLatin1String("sqlite_")))
                foreign = true;
            else if (type == QLatin1String("index") && !s.value(3).isNull() &&
                     s.value(2).toString().compare(table, Qt::CaseInsensitive) == 0)
                indexes << name;
        }
        if (!s.isValid() || s.error().isError())
            return damaged(QStringLiteral("la descrizione della tabella nel file %1 è danneggiata").arg(file));
    }
    if (!found) {
        if (foreign) {
            m_db.detach(table);
            *reason = QStringLiteral("il file %1 contiene un'altra tabella").arg(file);
            return Verdict::Unavailable;
        }
        return damaged(QStringLiteral("la descrizione della tabella nel file %1 è danneggiata").arg(file));
    }
    // The first and last pages of the table and of each index.
    QStringList edges;
    const QString from = QStringLiteral("%1.%2").arg(schema, quoted(table));
    edges << QStringLiteral("SELECT * FROM %1 NOT INDEXED ORDER BY rowid LIMIT 1").arg(from)
          << QStringLiteral("SELECT * FROM %1 NOT INDEXED ORDER BY rowid DESC LIMIT 1").arg(from);
    for (const QString& index : indexes) {
        Statement info = m_db.prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(schema, quoted(index)));
        if (!info.isValid() || !info.step())
            return damaged(QStringLiteral("un indice del file %1 è danneggiato").arg(file));
        const QString column = quoted(info.value(2).toString());
        for (const char* order : {"", " DESC"})
            edges << QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 ORDER BY %1%4 LIMIT 1")
                         .arg(column, from, quoted(index), QLatin1String(order));
    }
    for (const QString& sql : edges) {
        Statement s = m_db.prepare(sql);
        if (!s.isValid() || (!s.step() && s.error().isError()))
            return damaged(QStringLiteral("il file %1 è danneggiato (%2)")
                               .arg(file, s.isValid() ? s.error().text : m_db.error().text));
    }
    if (fullCheck) {
        // The integrity check, not the quick one: an index that no longer matches its table
        // passes the quick check, and a search through it would miss rows.
        const QString problem = integrityCheck(m_db, table);
        if (!problem.isEmpty())
            return damaged(QStringLiteral("il file %1 è danneggiato (%2)").arg(file, problem));
    }
    return Verdict::Open;
}

ArchiveError Tdm::openView(Table& table)
{
    if (table.isActive() || table.open())
        return {};
    return {ArchiveError::Other, table.errorString()};
}

ArchiveError Tdm::OpenTableWithRepair(Table& table)
{
    const QString name = table.tableName();
    if (!m_db.isOpen())
        return {ArchiveError::Other, QStringLiteral("L'archivio non è aperto.")};
    if (m_db.isServer()) {
        // The server's tables were checked at opening (layout and versions) and the server keeps
        // them sound: there is no file to inspect or repair.
        if (!Schema::table(name))
            return {ArchiveError::Other, QStringLiteral("La tabella %1 non fa parte dell'archivio.").arg(name)};
        m_serverTables.insert(name.toUpper());
        return openView(table);
    }
    if (isTableOpen(name))
        return openView(table);
    const QString path = tableFilePath(name);
    removeRepairLeftovers(path);
    const auto unavailable = [&](const QString& reason, int code) {
        m_unavailable.insert(name, reason);
        return ArchiveError{code, QStringLiteral("La tabella %1 non è disponibile: %2").arg(name, reason)};
    };

    QString reason;
    Verdict verdict = attachAndCheck(name, path, std::nullopt, &reason);
    if (verdict == Verdict::Open) {
        addMissingIndexes(m_db, name);
        const ArchiveError e = openView(table);
        if (!e.isError())
            return e;
        if (!m_damaged.contains(name))
            return unavailable(e.text, e.code);
        // Its rows could not be read: damage that the checks did not see, repaired now.
        m_damaged.remove(name);
        m_db.detach(name);
        verdict = Verdict::Damaged;
    }
    if (verdict == Verdict::Unavailable)
        return unavailable(reason,
                           QFileInfo::exists(path) ? int(ArchiveError::Other) : int(ArchiveError::TableMissing));

    ui().beginProgress(QStringLiteral("Attendere prego ..."), QString());
    RepairProgress(table, 0);
    TableRepairOptions options;
    options.knownUserVersion = m_record.entries.value(name.toUpper()).userVersion;
    options.progress = [this, &table](int percent) { RepairProgress(table, percent); };
    const TableRepairResult repaired = repairTableFile(path, name, options);
    ArchiveError result;
    if (repaired.ok) {
        ui().setProgress(repaired.summary(), 100);
        ui().processEvents();
        pause(repairResultMilliseconds);
        verdict = attachAndCheck(name, path, false, &reason);
        result = verdict == Verdict::Open ? openView(table) : unavailable(reason, ArchiveError::DataRecordCorrupt);
        if (result.isError())
            m_unavailable.insert(name, reason.isEmpty() ? result.text : reason);
    } else {
        // One message: the table stays closed, and the operations that need it say so.
        ui().error(irreparableMessage(table.fileName()));
        result = unavailable(QStringLiteral("il file %1 è danneggiato e non è stato possibile ripararlo (%2)")
                                 .arg(table.fileName(), repaired.reason),
                             ArchiveError::DataRecordCorrupt);
        m_told.insert(name);
    }
    ui().endProgress();
    return result;
}

void Tdm::RepairProgress(Table& table, int percent)
{
    ui().setProgress(QStringLiteral(" Riparazione Tabella ") + table.fileName() + QStringLiteral("..."), percent);
    ui().processEvents();
}

bool Tdm::OpenTables()
{
    m_startError.clear();
    m_unavailable.clear();
    m_told.clear();
    m_damaged.clear();
    m_offered.clear();
    if (m_db.isServer()) {
        for (Table* t : views()) {
            const ArchiveError e = OpenTableWithRepair(*t);
            if (e.isError()) {
                m_unavailable.insert(t->tableName(), e.text);
                if (m_startError.isEmpty())
                    m_startError = e.text;
            }
        }
        tellUnavailable();
        return m_startError.isEmpty();
    }
    m_record.load(dataFolder());
    for (Table* t : views()) {
        const ArchiveError e = OpenTableWithRepair(*t);
        // A table that cannot be opened stays closed; the others still open.
        if (e.isError() && m_startError.isEmpty())
            m_startError = e.text;
    }
    // From now on the archive is in use: an end without CloseTables shows at the next opening.
    CloseRecord inUse = m_record;
    inUse.closedCleanly = false;
    inUse.save(dataFolder());
    m_recordDue = true;
    tellUnavailable();
    return m_startError.isEmpty();
}

void Tdm::tellUnavailable()
{
    QStringList lines;
    for (Table* t : views()) {
        const QString name = t->tableName();
        if (m_unavailable.contains(name) && !m_told.contains(name)) {
            lines << QStringLiteral("La tabella %1 non è disponibile: %2").arg(name, m_unavailable.value(name));
            m_told.insert(name);
        }
    }
    if (!lines.isEmpty())
        ui().warning(lines.join(QLatin1Char('\n')));
}

void Tdm::CloseTables()
{
    m_lookupStatements.clear();
    for (Table* t : views())
        t->close();
    T1.close();
    T2.close();
    Q1.close();
    Q2.close();
    QSel.close();
    if (!m_db.isOpen())
        return;
    if (m_db.inTransaction())
        m_db.exec(QStringLiteral("ROLLBACK"));
    if (m_db.isServer()) {
        m_serverTables.clear();
        return;
    }
    CloseRecord record;
    record.closedCleanly = true;
    for (Table* t : views()) {
        const QString name = t->tableName();
        if (!isTableOpen(name))
            continue;
        const QVariant version = m_db.scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoted(name)));
        if (!m_db.detach(name) || m_damaged.contains(name))
            continue;
        const TableFile::Inspection look = TableFile::inspect(tableFilePath(name));
        if (look.status == TableFile::Inspection::Sound)
            record.entries.insert(name.toUpper(), {look.fingerprint, version.isValid() ? version.toInt() : -1});
    }
    if (m_recordDue) {
        record.save(dataFolder());
        m_recordDue = false;
    }
}

QString Tdm::unavailableReason(const QString& table) const
{
    const QString name = table.toUpper();
    if (m_damaged.contains(name))
        return QStringLiteral("il file %1.DAT è danneggiato; sarà riparato al prossimo avvio del programma").arg(name);
    if (isTableOpen(name))
        return {};
    if (m_unavailable.contains(name))
        return m_unavailable.value(name);
    return m_db.isOpen() ? QStringLiteral("la tabella non è aperta") : QStringLiteral("l'archivio non è aperto");
}

QString Tdm::unavailableText(const QStringList& tables) const
{
    QStringList lines;
    for (const QString& t : tables) {
        const QString why = unavailableReason(t);
        if (!why.isEmpty())
            lines << QStringLiteral("La tabella %1 non è disponibile: %2").arg(t.toUpper(), why);
    }
    return lines.join(QLatin1Char('\n'));
}

bool Tdm::requireTables(const QStringList& tables)
{
    const QString text = unavailableText(tables);
    if (text.isEmpty())
        return true;
    ui().warning(text);
    return false;
}

QStringList Tdm::tableNames()
{
    QStringList out;
    for (const TableDef& t : Schema::tables())
        out << t.name;
    return out;
}

void Tdm::onDamage(const QStringList& schemas, SqlError& error)
{
    if (m_checking)
        return;
    Checking checking(m_checking);
    QStringList candidates;
    for (Table* t : views())
        if (schemas.contains(t->tableName(), Qt::CaseInsensitive) && isTableOpen(t->tableName()))
            candidates << t->tableName();
    if (candidates.isEmpty()) // a statement that could not even be prepared: any table may be the one
        for (Table* t : views())
            if (isTableOpen(t->tableName()))
                candidates << t->tableName();
    QStringList found;
    for (const QString& c : candidates)
        if (m_damaged.contains(c))
            found << c;
    if (found.isEmpty() && candidates.size() == 1)
        found = candidates;
    // The quick check finds a damaged page; the full one also an index that no longer matches.
    for (const auto check : {&quickCheck, &integrityCheck}) {
        if (!found.isEmpty())
            break;
        for (const QString& c : candidates)
            if (!check(m_db, c).isEmpty())
                found << c;
    }
    if (found.isEmpty())
        return;
    error.text = QStringLiteral("La tabella \"%1.DAT\" è danneggiata.").arg(found.first());
    bool news = false;
    for (const QString& f : found)
        if (!m_damaged.contains(f)) {
            m_damaged.insert(f);
            news = true;
        }
    // Offered once the statement that met it has ended: the repair needs the table to itself.
    if (news)
        QMetaObject::invokeMethod(this, &Tdm::offerRepairs, Qt::QueuedConnection);
}

void Tdm::offerRepairs()
{
    for (Table* t : views()) {
        const QString name = t->tableName();
        if (!m_damaged.contains(name) || m_offered.contains(name))
            continue;
        m_offered.insert(name);
        const QString file = t->fileName();
        if (m_db.inTransaction()) {
            ui().warning(QStringLiteral("La tabella \"%1\" risulta danneggiata.\n"
                                        "Sarà riparata al prossimo avvio del programma.")
                             .arg(file));
            continue;
        }
        if (!ui().question(QStringLiteral("La tabella \"%1\" risulta danneggiata.\n"
                                          "Ripararla ora? Le righe ancora leggibili saranno recuperate e il file "
                                          "danneggiato resterà conservato accanto alla tabella.")
                               .arg(file)))
            continue;
        ui().beginProgress(QStringLiteral("Attendere prego ..."), QString());
        const TableRepairResult r = repairTable(name, [this, t](int percent) { RepairProgress(*t, percent); });
        if (r.ok)
            ui().setProgress(r.summary(), 100);
        ui().endProgress();
        if (r.ok)
            ui().information(r.summary());
        else
            ui().error(irreparableMessage(file));
    }
}

TableRepairResult Tdm::repairTable(const QString& table, const std::function<void(int)>& progress)
{
    TableRepairResult r;
    r.table = table.toUpper();
    Table* v = view(table);
    if (!v) {
        r.reason = QStringLiteral("la tabella %1 non fa parte dell'archivio").arg(r.table);
        return r;
    }
    if (!m_db.isOpen()) {
        r.reason = QStringLiteral("l'archivio non è aperto");
        return r;
    }
    if (m_db.inTransaction()) {
        r.reason = QStringLiteral("è in corso una modifica dell'archivio: va conclusa prima della riparazione");
        return r;
    }
    if (m_db.isServer()) {
        r.reason = kServerKeepsIntegrity;
        return r;
    }
    const QString name = v->tableName();
    const QString path = tableFilePath(name);
    // Everything that reads the table lets it go.
    m_lookupStatements.clear();
    const bool wasActive = v->isActive();
    v->close();
    for (Table* scratch : {&T1, &T2})
        if (scratch->tableName().compare(name, Qt::CaseInsensitive) == 0)
            scratch->close();
    TableRepairOptions options;
    options.knownUserVersion = m_record.entries.value(name.toUpper()).userVersion;
    options.progress = progress;
    if (isTableOpen(name)) {
        Checking checking(m_checking);
        const QVariant version = m_db.scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoted(name)));
        if (version.isValid())
            options.knownUserVersion = version.toInt();
        if (!m_db.detach(name)) {
            r.reason = QStringLiteral("la tabella è in uso (%1)").arg(m_db.error().text);
            if (wasActive)
                v->open();
            return r;
        }
    }
    r = repairTableFile(path, name, options);
    QString reason;
    if (attachAndCheck(name, path, true, &reason) == Verdict::Open) {
        m_damaged.remove(name);
        m_unavailable.remove(name);
        v->open();
        for (Table* detail : views())
            if (detail->master() == v && detail->isActive())
                detail->refresh();
    } else {
        m_damaged.remove(name);
        m_unavailable.insert(name,
                             r.ok ? reason
                                  : QStringLiteral("il file %1 è danneggiato e non è stato possibile ripararlo (%2)")
                                        .arg(v->fileName(), r.reason));
    }
    return r;
}

QString Tdm::checkTable(const QString& table)
{
    const QString name = table.toUpper();
    if (!isTableOpen(name)) {
        const QString why = unavailableReason(name);
        return why.isEmpty() ? QStringLiteral("la tabella non è aperta") : why;
    }
    if (m_db.isServer())
        return {}; // the server keeps its tables sound itself
    Checking checking(m_checking);
    return integrityCheck(m_db, name);
}

} // namespace zol
