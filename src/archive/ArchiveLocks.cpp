#include "archive/ArchiveLocks.h"

#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/Tdm.h"

namespace zol {

bool startWriteTransaction(Tdm& dm, QString* error)
{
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

} // namespace zol
