#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

// libpq's connection and result, kept out of the headers of the rest of the program.
struct pg_conn;
struct pg_result;

namespace zol {

struct ArchiveSettings;

// Where a server archive is: libpq's connection keywords (host, port, dbname, user, sslmode,
// password and the others libpq knows), from the settings of ZOL.INI or from a connection string
// given by IT staff. A password comes only from a connection string; otherwise libpq looks for it
// in PostgreSQL's password file (PGPASSFILE, or .pgpass in the user's home folder). Nothing here
// ever shows the password.
class ServerParams
{
public:
    static ServerParams fromSettings(const ArchiveSettings& settings);
    // A connection string: "host=... port=... dbname=... user=..." or a "postgresql://" URI.
    // False with an Italian error when libpq cannot read it or it names no database.
    static bool fromDsn(const QString& dsn, ServerParams* params, QString* error);

    QString value(const QString& key) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const { return !value(key).isNull(); }
    const QList<QPair<QString, QString>>& entries() const { return m_entries; }

    // The parts a message names, with libpq's defaults filled in where the string left them out.
    QString database() const;
    QString host() const;
    QString port() const;
    QString user() const;
    // "il database zol sul server db01:5432 (utente zol)", for messages.
    QString describe() const;

private:
    QList<QPair<QString, QString>> m_entries;
};

// Why a server archive cannot be used. Every one has its Italian text in errorText().
enum class ServerFailure {
    None,
    BadParameters,   // the connection string or the settings cannot be used
    Unreachable,     // no server answers there (or it does not accept connections now)
    PasswordMissing, // the server wants a password and none was given nor found in the password file
    WrongPassword,   // the server refused the user's password (or does not know the user)
    AccessRefused,   // the server refuses this user on this database for another reason
    DatabaseMissing, // the server answers but has no such database
    NotAnArchive,    // the database holds no archive of the program
    OtherVersion,    // the database holds the tables of another version of the program
    ServerTooOld,    // a server older than PostgreSQL 10 (no identity columns)
    StatementFailed, // a statement failed on a working connection
    ConnectionLost,  // the connection broke in the middle of the work
    TimedOut,        // a statement ran past the statement timeout
};

// The rows of one statement as the server sent them: their text stays in libpq's own result,
// one block of memory, and becomes a value only when a column of a row is read. Copies share the
// same result.
class ServerRowSet
{
public:
    ServerRowSet() = default;
    explicit ServerRowSet(pg_result* result); // takes it over
    int size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    bool isNull(int row, int column) const;
    // The text of a value as the server wrote it (UTF-8); empty for NULL and outside the rows.
    QByteArrayView text(int row, int column) const;
    // The text as a QString, a null QVariant for NULL.
    QVariant value(int row, int column) const;
    QVariantList row(int row) const;

private:
    bool contains(int row, int column) const { return row >= 0 && row < m_rows && column >= 0 && column < m_columns; }
    std::shared_ptr<pg_result> m_result;
    int m_rows = 0;
    int m_columns = 0;
};

// What one statement gave back: the columns (name as the server spells it, its type's number,
// whether it is a column of a table) and the rows as text.
struct ServerResult
{
    QStringList columns;
    QList<unsigned> types;
    QList<bool> tableColumns;
    ServerRowSet rows;
    int affected = 0; // rows inserted, changed or deleted
};

// One connection to a server archive, through libpq. Statements take their parameters as text
// ($1, $2, ...; a null QVariant is NULL) and give their rows as text (a null QVariant for NULL).
class ServerConnection
{
public:
    struct Timeouts
    {
        int connectSeconds = 10;      // a server that does not answer within this fails the opening
        int statementSeconds = 120;   // a statement running longer is cancelled by the server
        // How much longer than the statement timeout the program waits for an answer before it
        // gives the server up as gone (a frozen machine never cancels anything itself).
        int graceSeconds = 10;
    };

    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Connects; on failure finds out why (failure(), errorText()). Nothing is asked of the user.
    bool open(const ServerParams& params, const Timeouts& timeouts);
    bool open(const ServerParams& params) { return open(params, Timeouts()); }
    void close();
    bool isOpen() const { return m_conn != nullptr; }
    const ServerParams& params() const { return m_params; }

    bool exec(const QString& sql, const QVariantList& params = {});
    // The rows of a statement; false on error.
    bool query(const QString& sql, const QVariantList& params, QList<QVariantList>* rows);
    // The rows of a statement with their columns and the number of rows it changed; false on error.
    bool run(const QString& sql, const QVariantList& params, ServerResult* result);
    // The first column of the first row; a null QVariant when there is none or on error (ok false).
    QVariant scalar(const QString& sql, const QVariantList& params = {}, bool* ok = nullptr);
    // Loads rows into table's columns with COPY: one round trip for the whole list.
    bool copyRows(const QString& table, const QStringList& columns, const QList<QStringList>& rows);

    ServerFailure failure() const { return m_failure; }
    QString errorText() const { return m_error; }
    // The SQLSTATE of the last failed statement ("23505" for a duplicate key), empty otherwise.
    QString sqlState() const { return m_sqlState; }

    // Marks a failure found by the caller (the layout check), with its text.
    void setFailure(ServerFailure failure, const QString& text);

    pg_conn* handle() const { return m_conn; }
    // Inside a transaction block (also a failed one, which only a ROLLBACK ends).
    bool inTransaction() const;
    // Inside a transaction block that a failed statement has spoiled.
    bool transactionFailed() const;
    // The connection broke (ConnectionLost) while a transaction block was open: the server has
    // rolled it back, or will when it notices; nothing of it was kept.
    bool lostInTransaction() const { return m_lostInTransaction; }

private:
    bool statementFailed(const QString& sqlState, const QString& message);
    // Waits for the answer to what was sent, never longer than the statement timeout and its
    // grace: false when the connection broke or the server stayed silent (the connection is then
    // given up, with the reason in *why).
    bool awaitAnswer(QString* why);
    // The server's next result for what was sent, once awaited; null at the end or when the
    // server is gone (*lost then holds why).
    pg_result* nextResult(QString* lost);
    void connectionLost(const QString& why);
    static void takeResult(pg_result* res, ServerResult* result);
    ServerFailure diagnose(const QString& libpqMessage, bool usedPassword, bool needsPassword);

    pg_conn* m_conn = nullptr;
    ServerParams m_params;
    Timeouts m_timeouts;
    ServerFailure m_failure = ServerFailure::None;
    QString m_error;
    QString m_sqlState;
    bool m_lostInTransaction = false;
    bool m_wasInTransaction = false; // before the statement being run
};

} // namespace zol
