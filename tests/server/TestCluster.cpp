/*
 * Helpers for tests on the throwaway PostgreSQL cluster: one builds the program's connection
 * string, the other runs a statement as the superuser on the postgres database.
 */
#include "TestCluster.h"

#include "archive/ServerConnection.h"

#include <QDebug>

namespace zol::test {

QString clusterDsn(const QString& socketDir, const QString& database, const QString& password)
{
    // The port is fixed at 5432. With host set to a folder, libpq connects through the Unix socket
    // found there.
    QString s = QStringLiteral("host=%1 port=5432 dbname=%2 user=zol").arg(socketDir, database);
    if (!password.isEmpty())
        s += QStringLiteral(" password=") + password;
    return s;
}

bool clusterAdmin(const QString& socketDir, const QString& sql)
{
    ServerParams p;
    p.set(QStringLiteral("host"), socketDir);
    p.set(QStringLiteral("dbname"), QStringLiteral("postgres"));
    p.set(QStringLiteral("user"), QStringLiteral("zoladmin"));
    ServerConnection c;
    if (!c.open(p) || !c.exec(sql)) {
        qWarning() << c.errorText();
        return false;
    }
    return true;
}

} // namespace zol::test
