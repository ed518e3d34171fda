#pragma once

#include "archive/Connection.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace zol::test {

class TestFolder;

// A connection of its own to the archive of a test folder, beside the data module's: what it
// reads is what has landed in the archive. On the embedded archive it opens the file of the table
// named; on the server archive the folder's database (a session of its own, so it sees only what
// was committed). An insert that gives a table's key is let through on the server (which
// otherwise gives every key itself), and the server's numbering then goes on above it.
class ArchiveProbe
{
public:
    ArchiveProbe(const TestFolder& folder, const QString& table);
    bool isOpen() const { return m_db.isOpen(); }
    bool exec(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& table) { return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }
    QString errorString() const { return m_db.error().text; }
    Connection& connection() { return m_db; }

private:
    Connection m_db;
};

// Runs a statement on db; an insert that gives a table's key is let through on the server, whose
// numbering then goes on above it (as the embedded engine's does).
bool execGivingKeys(Connection& db, const QString& sql, const QVariantList& params = {});

// The rows of a table of the folder's archive, read beside the data module.
int countRows(const TestFolder& folder, const QString& table);

// Whether the last statement failed because the server's typed columns refuse the value (a text
// longer than its column, a date that is not one, a text in a number column): a damaged value
// that tests plant in the embedded table files and that the server archive cannot even hold.
inline bool serverRefusedValue(const Connection& db)
{
    return db.isServer() && db.serverState().startsWith(QLatin1String("22"));
}
// Makes every change of one kind (DELETE, INSERT, UPDATE) on a table fail with message while
// condition (SQL both engines read; empty for always) holds: a fault planted in the archive, a
// temporary trigger on the embedded engine, a trigger of the test's own database on the server.
bool plantFault(Connection& db, const QString& table, const QString& change, const QString& condition,
                const QString& message);
bool removeFault(Connection& db, const QString& table);
// The text the engine gives for the planted fault's message.
QString faultText(const Connection& db, const QString& message);

inline const char* const kServerHoldsNoSuchValue = "the server's typed columns cannot hold the damaged value planted here";

} // namespace zol::test
