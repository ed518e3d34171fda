#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QHash>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace zol {

class ServerConnection;
struct ServerStatement;

// The engine's own error: SQLite's primary and extended result codes and its message.
struct SqlError
{
    int code = 0;
    int extended = 0;
    QString text;
    // The server archive's connection broke under the statement (the data module has told the
    // user, once): the caller's own message would be a second one for the same fault.
    bool serverLost = false;
    bool isError() const { return code != 0; }
};

class Connection;

// One prepared statement. Parameters are bound by name (":idr") or by position (1-based).
// On a server archive the statement runs at its first step() (or when its columns are first
// asked for) and its rows come back with the types the embedded engine gives: whole numbers as
// qint64, dates as ISO text, texts as QString, NULL as an invalid QVariant.
class Statement
{
public:
    Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr || m_server != nullptr; }
    void bind(const QString& name, const QVariant& value);
    void bind(int position, const QVariant& value);
    void bindAll(const QVariantMap& named);
    void bindAll(const QVariantList& positional);

    // Moves to the next row: true while there is one. false at the end or on error (see error()).
    bool step();
    // Runs a statement that returns no rows; false on error.
    bool exec();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString declaredType(int i) const;
    QVariant value(int i) const;
    const SqlError& error() const { return m_error; }
    // The engine's own statement, for code of the archive that copies values as they are stored.
    sqlite3_stmt* handle() const { return m_stmt; }
    // The databases (schema names) the statement reads or writes.
    const QStringList& schemas() const { return m_schemas; }

private:
    friend class Connection;
    Statement(Connection* connection, sqlite3_stmt* stmt, const QStringList& schemas);
    Statement(Connection* connection, std::unique_ptr<ServerStatement> server);
    bool runOnServer() const;
    Connection* m_connection = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    mutable std::unique_ptr<ServerStatement> m_server;
    QStringList m_schemas;
    SqlError m_error;
};

// A connection of the table engine. Its main database is a real, empty file so that one
// transaction over several ATTACHed table files commits atomically (SQLite's super-journal).
// On a server archive the same connection talks to the server (useServer): statements are
// written with "?" and ":name" parameters as for the embedded engine, and a statement that fails
// inside a transaction undoes only itself, as it does on the embedded engine.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens a database file; with create false, a missing file is an error.
    bool open(const QString& path, bool create = false, bool readOnly = false);
    void close();
    bool isOpen() const { return m_db != nullptr || m_server != nullptr; }

    // From now on works on this open server connection (closing any embedded database).
    void useServer(std::unique_ptr<ServerConnection> server);
    bool isServer() const { return m_server != nullptr; }
    // The SQLSTATE of the last statement that failed on the server ("23505" for a duplicate key).
    QString serverState() const { return m_serverState; }
    ServerConnection* server() const { return m_server.get(); }
    // How many statements other than a SELECT have run on the server: what was read before may
    // have changed when this moves.
    quint64 serverWrites() const { return m_serverWrites; }

    // Attaches an existing file under the given schema name; never creates the file.
    bool attach(const QString& schema, const QString& path);
    bool detach(const QString& schema);

    Statement prepare(const QString& sql);
    bool exec(const QString& sql, const QVariantMap& params = {});
    bool exec(const QString& sql, const QVariantList& params);
    // The first column of the first row, or an invalid QVariant (error() tells whether it failed).
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    qint64 lastInsertRowid() const;
    int changes() const;
    // Also while a transaction lost with the server's connection waits for its ROLLBACK.
    bool inTransaction() const;
    // The server's connection broke inside a transaction: the server undid it. Until a ROLLBACK
    // or a BEGIN every statement is refused (also on a new connection, where it would otherwise
    // be written on its own, outside the transaction it belonged to) and COMMIT fails.
    bool transactionLost() const { return m_transactionLost; }

    const SqlError& error() const { return m_error; }
    void setError(const SqlError& e) { m_error = e; }
    SqlError currentError() const; // what the engine reports now
    sqlite3* handle() const { return m_db; }

    // Called when a statement fails with an error that means a damaged file (see isDamage),
    // with the databases the statement uses; the handler may replace the error's text with one
    // for the user. Not called again while it runs.
    std::function<void(const QStringList& schemas, SqlError& error)> damageHandler;
    // Called when a statement on a server archive fails (after the error is set), with the
    // connection's failure; the data module uses it to notice a lost connection.
    std::function<void(const SqlError& error)> serverFailureHandler;
    // Called with each statement's text just before it goes to the server (tests stop the
    // server at a chosen statement).
    std::function<void(const QString& sql)> beforeServerStatement;

    // Whether an engine error means a damaged file rather than a refused or impossible request.
    static bool isDamage(const SqlError& error);

private:
    friend class Statement;
    static int authorize(void* self, int action, const char* a, const char* b, const char* schema, const char* trigger);
    void damageMet(const QStringList& schemas, SqlError& error);

    bool runServer(ServerStatement& s, SqlError* error);

    sqlite3* m_db = nullptr;
    std::unique_ptr<ServerConnection> m_server;
    qint64 m_serverLastId = 0;
    QString m_serverState;
    int m_serverChanges = 0;
    quint64 m_serverWrites = 0;
    bool m_transactionLost = false;
    QString m_lossText;
    SqlError m_error;
    bool m_collecting = false;
    bool m_inDamageHandler = false;
    QStringList m_collected;
};

// SQLite's value conversions used everywhere: dates as ISO text, null as NULL.
QVariant toSqlValue(const QVariant& value);

// A statement written for the embedded engine with "?" and ":name" parameters, in the server's
// form with $1, $2, ...: names gets each name (with its colon) and its number; the count of
// numbers is returned. Texts in quotes, quoted names, comments and "::" casts are left alone.
int serverParameters(const QString& sql, QString* out, QHash<QString, int>* names);

} // namespace zol
