/*
 * Gives tests a connection of their own to a folder's archive. On the embedded engine it opens the
 * named table's .DAT file; on the server it uses the folder's DSN. execGivingKeys lets server
 * inserts that name a table's key column through with OVERRIDING SYSTEM VALUE, then moves the
 * key's sequence to the column's maximum. plantFault and removeFault add and drop a trigger named
 * fault that raises a message: a temp SQLite trigger, or a plpgsql function with a trigger.
 * faultText gives the text each engine reports for that message.
 */
#include "ArchiveProbe.h"

#include "TestFolder.h"

#include "archive/Schema.h"
#include "archive/ServerConnection.h"

#include <QRegularExpression>

#include <memory>

namespace zol::test {

ArchiveProbe::ArchiveProbe(const TestFolder& folder, const QString& table)
{
    if (!TestFolder::serverArchive()) {
        // The file name is the data path, the table name in upper case and ".DAT".
        m_db.open(folder.dataPath() + table.toUpper() + QStringLiteral(".DAT"));
        return;
    }
    ServerParams params;
    QString error;
    auto server = std::make_unique<ServerConnection>();
    // If the DSN cannot be parsed or the server refuses, m_db stays unopened and isOpen() reports
    // false.
    if (ServerParams::fromDsn(folder.serverDsn(), &params, &error) && server->open(params))
        m_db.useServer(std::move(server));
}

bool ArchiveProbe::exec(const QString& sql, const QVariantList& params)
{
    return execGivingKeys(m_db, sql, params);
}

bool execGivingKeys(Connection& m_db, const QString& sql, const QVariantList& params)
{
    if (!m_db.isServer())
        return m_db.exec(sql, params);
    // Captures the table name and the column list of "INSERT INTO name (cols) VALUES"; it is
    // compiled once for all calls.
    static const QRegularExpression insert(
        QStringLiteral("^\\s*INSERT\\s+INTO\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*VALUES"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = insert.match(sql);
    const TableDef* def = m.hasMatch() ? Schema::table(m.captured(1)) : nullptr;
    QStringList columns;
    for (const QString& c : m.captured(2).split(QLatin1Char(',')))
        columns << c.trimmed().toUpper();
    // An unknown table, a statement that does not match, or an insert without the key column runs
    // unchanged.
    if (!def || !columns.contains(def->keyColumn.toUpper()))
        return m_db.exec(sql, params);
    QString given = sql;
    // capturedEnd(2) is the index of the closing parenthesis, so +1 puts the clause right after
    // it. For example, "INSERT INTO A (ID,X) VALUES" becomes "INSERT INTO A (ID,X) OVERRIDING
    // SYSTEM VALUE VALUES".
    given.insert(m.capturedEnd(2) + 1, QStringLiteral(" OVERRIDING SYSTEM VALUE"));
    // The sequence is set to the column's maximum only after the insert succeeds, so the next key
    // the server gives is above every given one.
    return m_db.exec(given, params) &&
           m_db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                    "(SELECT max(%2) FROM %1))")
                         .arg(def->name.toLower(), def->keyColumn.toLower()));
}

QVariant ArchiveProbe::scalar(const QString& sql, const QVariantList& params)
{
    return m_db.scalar(sql, params);
}

bool plantFault(Connection& db, const QString& table, const QString& change, const QString& condition,
                const QString& message)
{
    QString quoted = message;
    // Single quotes are doubled so the message sits inside a quoted SQL literal.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!db.isServer())
        return db.exec(QStringLiteral("create temp trigger fault before %1 on %2.%2 %3 begin select raise(abort, '%4'); "
                                      "end")
                           .arg(change, table,
                                condition.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(condition), quoted));
    // Returns OLD for DELETE and NEW otherwise, so a change where the condition is false goes
    // ahead.
    QString body = QStringLiteral("BEGIN IF %1 THEN RAISE EXCEPTION '%2'; END IF; "
                                  "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END")
                       .arg(condition.isEmpty() ? QStringLiteral("true") : condition, quoted);
    // The body is itself placed inside a quoted literal, so its quotes are doubled again. For
    // example, a message "l'x" becomes "l''x" in the body and "l''''x" in the CREATE FUNCTION
    // statement.
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    // One function, zol_guasto, is replaced on each call; the trigger is named fault on the table.
    return db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION zol_guasto() RETURNS trigger LANGUAGE plpgsql AS '%1'")
                       .arg(body)) &&
           db.exec(QStringLiteral("CREATE TRIGGER fault BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION zol_guasto()")
                       .arg(change, table));
}

bool removeFault(Connection& db, const QString& table)
{
    // The SQLite drop names only the trigger; the server needs the table as well.
    return db.exec(db.isServer() ? QStringLiteral("DROP TRIGGER fault ON %1").arg(table)
                                 : QStringLiteral("drop trigger fault"));
}

QString faultText(const Connection& db, const QString& message)
{
    return db.isServer() ? QStringLiteral("Errore del server dell'archivio: ") + message : message;
}

int countRows(const TestFolder& folder, const QString& table)
{
    // A short-lived probe opened just for this one count.
    return ArchiveProbe(folder, table).count(table);
}

} // namespace zol::test
