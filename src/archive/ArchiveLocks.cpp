#include "archive/ArchiveLocks.h"

#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/Tdm.h"

#include <sqlite3.h>

namespace zol {

namespace {
bool isBusy(Connection& db, const SqlError& e);
}

bool startWriteTransaction(Tdm& dm, QString* error, bool* busy)
{
    if (busy)
        *busy = false;
    Connection& db = dm.db();
    if (!db.isOpen()) {
        *error = QStringLiteral("L'archivio non è aperto.");
        return false;
    }
    if (db.inTransaction()) {
        *error = QStringLiteral("È già in corso un'altra operazione sull'archivio.");
        return false;
    }
    if (!db.exec(db.isServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = db.error().text;
        if (busy)
            *busy = isBusy(db, db.error());
        return false;
    }
    return true;
}

bool lockForNumbering(Tdm& dm, const QString& table, QString* error)
{
    Connection& db = dm.db();
    if (!db.inTransaction()) {
        *error = QStringLiteral("La numerazione di %1 richiede una transazione.").arg(table);
        return false;
    }
    if (!db.isServer())
        return true; // the write lock taken at BEGIN IMMEDIATE (or by the first write) serialises
    // One advisory key per table of the archive, in a range of the program's own.
    qint64 key = 0x5A4F4C00;
    const QList<TableDef>& tables = Schema::tables();
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i).name.compare(table, Qt::CaseInsensitive) == 0)
            key += i + 1;
    Statement s = db.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    s.bind(1, key);
    if (s.isValid())
        s.step();
    if (!s.isValid() || s.error().isError()) {
        *error = s.error().isError() ? s.error().text : db.error().text;
        return false;
    }
    return true;
}

namespace {

bool isBusy(Connection& db, const SqlError& e)
{
    // 55P03: a lock not had within lock_timeout; the embedded engine's busy wait ran out.
    return db.isServer() ? db.serverState() == QLatin1String("55P03")
                         : (e.code == SQLITE_BUSY || e.code == SQLITE_LOCKED);
}

// Runs the one-row question about an entry; exists tells whether it answered a row.
bool askEntry(Connection& db, const QString& sql, qlonglong id, bool* exists, SqlError* failure)
{
    Statement s = db.prepare(sql);
    if (!s.isValid()) {
        *failure = db.error();
        return false;
    }
    s.bind(1, id);
    *exists = s.step();
    if (s.error().isError()) {
        *failure = s.error();
        return false;
    }
    return true;
}

QString entryQuestion(const QString& registry, const QString& key, const char* lock)
{
    // Table and column names come from the archive's own list, never from a value.
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?%3").arg(registry, key, QLatin1String(lock));
}

} // namespace

bool lastFailureWasBusy(Tdm& dm)
{
    return isBusy(dm.db(), dm.db().error());
}

QList<RegistryReference> registryReferencesOf(const QString& table)
{
    static const RegistryReference applicant{QStringLiteral("ID_RICHIEDENTE"), QStringLiteral("RICHIEDENTI"),
                                             QStringLiteral("ID_RICHIEDENTE")};
    const QString t = table.toUpper();
    if (t == QLatin1String("RICHIESTE") || t == QLatin1String("BENEFICIARI"))
        return {applicant};
    if (t == QLatin1String("MDPROF"))
        return {{QStringLiteral("ID_PROFESSIONISTA"), QStringLiteral("PROFESSIONISTI"),
                 QStringLiteral("ID_PROFESSIONISTA")}};
    if (t == QLatin1String("MDIMPR"))
        return {{QStringLiteral("ID_IMPRESA"), QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA")}};
    return {};
}

qlonglong referencedEntry(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    bool ok = false;
    const qlonglong id = value.toString().trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

QString registryEntryGoneText(const QString& table, const QString& entry)
{
    const QString t = table.toUpper();
    if (t == QLatin1String("MDIMPR"))
        return QStringLiteral("L'impresa %1 è stata eliminata da un altro utente nel frattempo: non può essere "
                              "collegata alla richiesta.")
            .arg(entry);
    const QString who = t == QLatin1String("MDPROF")        ? QStringLiteral("Il professionista")
                        : t == QLatin1String("BENEFICIARI") ? QStringLiteral("Il beneficiario")
                                                            : QStringLiteral("Il richiedente");
    return QStringLiteral("%1 %2 è stato eliminato da un altro utente nel frattempo: non può essere collegato alla "
                          "richiesta.")
        .arg(who, entry);
}

bool holdRegistryEntry(Tdm& dm, const RegistryReference& ref, qlonglong id, bool* exists, QString* error)
{
    Connection& db = dm.db();
    SqlError failure;
    if (askEntry(db, entryQuestion(ref.registry, ref.registryKey, db.isServer() ? " FOR KEY SHARE" : ""), id, exists,
                 &failure))
        return true;
    *error = failure.text;
    return false;
}

bool lockRegistryEntryForDeletion(Tdm& dm, const QString& registry, qlonglong id, bool* exists, bool* busy,
                                  QString* error)
{
    Connection& db = dm.db();
    *busy = false;
    const TableDef* def = Schema::table(registry);
    if (!def || !db.inTransaction()) {
        *error = QStringLiteral("L'eliminazione da %1 richiede una transazione.").arg(registry);
        return false;
    }
    if (!db.isServer()) {
        // BEGIN IMMEDIATE holds the write lock of every table file: no link can be written
        // until this transaction ends, and every link written before it is committed.
        SqlError failure;
        if (askEntry(db, entryQuestion(registry, def->keyColumn, ""), id, exists, &failure))
            return true;
        *busy = isBusy(db, failure);
        *error = *busy ? kRegistryEntryBusy : failure.text;
        return false;
    }
    // The row lock a deletion takes, asked for before the links are counted: it waits for the
    // clerks whose links to the entry are not committed yet, then their links are counted. The
    // wait is bounded as on the embedded archive, and only for this statement.
    if (!db.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kLinkWaitMilliseconds))) {
        *error = db.error().text;
        return false;
    }
    SqlError failure;
    const bool asked = askEntry(db, entryQuestion(registry, def->keyColumn, " FOR UPDATE"), id, exists, &failure);
    if (!asked)
        *busy = isBusy(db, failure);
    db.exec(QStringLiteral("SET LOCAL lock_timeout = DEFAULT"));
    if (asked)
        return true;
    *error = *busy ? kRegistryEntryBusy : failure.text;
    return false;
}

} // namespace zol
