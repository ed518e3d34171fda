#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace zol {

class ServerConnection;

// Moves a whole archive between the embedded table files of a program folder and a server
// archive, keys included, for IT staff (zolctl server importa / esporta).
//
// Import: into a server archive just made by "server init" (only COMUNI holds rows), in one server
// transaction: COMUNI replaced by the archive's, every table's rows copied with their keys, each
// identity set above the highest key handed out, then every table read back and compared row by
// row. Every value is checked against the server's column before anything is committed: a value
// that does not fit (a text wider than its VARCHAR, a number outside SMALLINT, a date that is not
// a date) is named with table, row key and column, and nothing is committed.
//
// Export: a new program folder laid out as "zolctl init" does, its tables filled with the server's
// rows and keys, each key counter where the server's identity is, compared row by row. It is built
// beside the target and renamed into place only when complete: a failure or a kill never leaves
// half an archive where the target was.
class ServerTransfer
{
public:
    using StepFunction = std::function<void(const QString& line)>;

    explicit ServerTransfer(ServerConnection& connection) : m_connection(connection) {}

    // Progress lines, in Italian, one per step.
    void setStepFunction(const StepFunction& step) { m_step = step; }

    // Whether the server archive can take an import (its layout is the current one, and no table
    // but COMUNI holds a row), before any work on the archive to import; importArchive checks
    // again inside its transaction. False with errorString().
    bool checkImportTarget();
    // dataFolder: the embedded archive's dati/ folder, at the current layout (upgraded first).
    // With replace, the server archive may hold rows: every table's rows are replaced by the
    // folder's in the same transaction (the restore of a backup), each key counter kept above both
    // the folder's and the server's own; without it the target must be
    // fresh. Either way a failure leaves the server's rows as they were.
    bool importArchive(const QString& dataFolder, bool replace = false);
    // programFolder: must not exist or be an empty folder.
    bool exportArchive(const QString& programFolder);

    // Why the last transfer failed, in Italian; empty after a success.
    QString errorString() const { return m_error; }
    // The values that do not fit the server's columns, one line each (import only).
    const QStringList& problems() const { return m_problems; }
    // Rows per table moved by the last transfer, in the tables' order.
    const QList<QPair<QString, int>>& counts() const { return m_counts; }

    // The temporary folder beside programFolder in which an export is built.
    static QString stagingFolderFor(const QString& programFolder);

private:
    bool checkFresh();
    bool fail(const QString& text);
    bool failRollingBack(const QString& text);
    void say(const QString& line);

    ServerConnection& m_connection;
    StepFunction m_step;
    QString m_error;
    QStringList m_problems;
    QList<QPair<QString, int>> m_counts;
};

} // namespace zol
