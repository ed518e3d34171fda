#pragma once

#include <QString>

namespace zol::test {

// The throwaway cluster of the fixture pg_cluster, reached on the Unix socket in socketDir.

// A connection string for the program's role zol on database (with password when not empty).
QString clusterDsn(const QString& socketDir, const QString& database, const QString& password);
// Runs sql as the superuser zoladmin on the database postgres (creating and dropping databases);
// false, with the server's words as a warning, when it fails.
bool clusterAdmin(const QString& socketDir, const QString& sql);

} // namespace zol::test
