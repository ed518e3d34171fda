/*
 * Talks to a PostgreSQL server through libpq for the archive. ServerParams gathers connection
 * keywords, from the settings or from a connection string, and resolves host, port, user and
 * database with the PG environment variables and fixed defaults as fallbacks. ServerConnection
 * opens a session and runs statements, and ServerRowSet keeps a statement's rows inside libpq's
 * own result. When a connection fails, open hands over to diagnose, which asks PQping and tries a
 * login to the postgres database to tell an absent server, a missing password, a missing database
 * and a refused login apart. Statements go through run or copyRows, which send asynchronously and
 * wait in awaitAnswer under a deadline. Each failure leaves a ServerFailure kind, an Italian
 * message and, for statement errors, the SQLSTATE.
 */
#include "archive/ServerConnection.h"

#include "archive/ArchiveSettings.h"
#include "archive/Platform.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <vector>

namespace zol {
namespace {

// libpq's keyword and value arrays, null-terminated, for PQconnectdbParams and PQpingParams.
class Keywords
{
public:
    // m_storage holds each key and value as UTF-8, with keys at even and values at odd positions,
    // and the two arrays point into it. A Keywords must therefore outlive every libpq call given
    // keys() and values(). The arrays end with nullptr as libpq requires.
    explicit Keywords(const QList<QPair<QString, QString>>& entries)
    {
        for (const auto& e : entries) {
            m_storage.append(e.first.toUtf8());
            m_storage.append(e.second.toUtf8());
        }
        for (qsizetype i = 0; i < m_storage.size(); i += 2) {
            m_keys.push_back(m_storage[i].constData());
            m_values.push_back(m_storage[i + 1].constData());
        }
        m_keys.push_back(nullptr);
        m_values.push_back(nullptr);
    }
    const char* const* keys() const { return m_keys.data(); }
    const char* const* values() const { return m_values.data(); }

private:
    QList<QByteArray> m_storage;
    std::vector<const char*> m_keys;
    std::vector<const char*> m_values;
};

// libpq's messages end in a line break and may run over several lines with a hint: one line.
QString oneLine(const char* message)
{
    // A message such as "FATAL:  ...\nHINT:  ...\n" comes out as one line with single spaces
    // between its words.
    QString s = QString::fromUtf8(message).trimmed();
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s.simplified();
}

QString passwordFile()
{
    // PGPASSFILE wins when it is set; otherwise the path is libpq's default per-user location on
    // each system. It is used only to name the file in the missing-password message.
    const QString env = qEnvironmentVariable("PGPASSFILE");
    if (!env.isEmpty())
        return QDir::toNativeSeparators(env);
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf"));
#else
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/.pgpass"));
#endif
}

// Builds one field of COPY's text format. A null QString becomes \N, and backslash, tab, line feed
// and carriage return are escaped, so no value can split a row or a column; "a<tab>b" goes out as
// a\tb. An empty but non-null string gives an empty field, which the server stores as an empty
// string rather than NULL.
QString copyField(const QString& value)
{
    if (value.isNull())
        return QStringLiteral("\\N");
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// A parameter as the server reads it from text: what the embedded engine would store.
QByteArray parameterText(const QVariant& v)
{
    // Booleans go as 1 and 0 and date-times keep only their date, matching what the embedded
    // engine stores. Doubles are written with 17 significant digits, enough for the text to read
    // back as the same double.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(Qt::ISODate).toUtf8();
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return v.toByteArray();
    default:
        return v.toString().toUtf8();
    }
}

} // namespace

// ServerParams ---------------------------------------------------------------------------------

ServerParams ServerParams::fromSettings(const ArchiveSettings& settings)
{
    // host, port, dbname and sslmode are always set from the settings, even when empty. user is
    // set only when given, so an empty one leaves user() to fall back on the environment.
    ServerParams p;
    p.set(QStringLiteral("host"), settings.server);
    p.set(QStringLiteral("port"), QString::number(settings.port));
    p.set(QStringLiteral("dbname"), settings.database);
    if (!settings.user.isEmpty())
        p.set(QStringLiteral("user"), settings.user);
    p.set(QStringLiteral("sslmode"), settings.sslMode);
    return p;
}

bool ServerParams::fromDsn(const QString& dsn, ServerParams* params, QString* error)
{
    *params = ServerParams();
    char* message = nullptr;
    // On failure libpq allocates message itself, so it is freed with PQfreemem; a null message
    // means libpq ran out of memory.
    PQconninfoOption* options = PQconninfoParse(dsn.toUtf8().constData(), &message);
    if (!options) {
        if (error)
            *error = QStringLiteral("La stringa di connessione al server non è valida: %1")
                         .arg(message ? oneLine(message) : QStringLiteral("memoria insufficiente"));
        PQfreemem(message);
        return false;
    }
    ServerParams p;
    // The options array ends at a null keyword; only options given a value are copied, so libpq's
    // defaults do not become explicit entries.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val)
            p.set(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    // A database name is required here, although libpq alone would default it to the user name.
    if (p.value(QStringLiteral("dbname")).isEmpty()) {
        if (error)
            *error = QStringLiteral("La stringa di connessione al server non nomina il database (dbname=...).");
        return false;
    }
    *params = p;
    return true;
}

QString ServerParams::value(const QString& key) const
{
    for (const auto& e : m_entries)
        if (e.first == key)
            return e.second;
    return {};
}

// Entries keep the order in which their keys were first set; setting a key again replaces its
// value in place, so no key appears twice.
void ServerParams::set(const QString& key, const QString& value)
{
    for (auto& e : m_entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    m_entries.append({key, value});
}

void ServerParams::remove(const QString& key)
{
    m_entries.removeIf([&](const QPair<QString, QString>& e) { return e.first == key; });
}

QString ServerParams::host() const
{
    // Falls back from host to hostaddr to PGHOST; with none of them, "localhost" is used, as libpq
    // does on systems without a socket-directory default.
    QString h = value(QStringLiteral("host"));
    if (h.isEmpty())
        h = value(QStringLiteral("hostaddr"));
    if (h.isEmpty())
        h = qEnvironmentVariable("PGHOST");
    return h.isEmpty() ? QStringLiteral("localhost") : h;
}

QString ServerParams::port() const
{
    QString p = value(QStringLiteral("port"));
    if (p.isEmpty())
        p = qEnvironmentVariable("PGPORT");
    return p.isEmpty() ? QStringLiteral("5432") : p;
}

QString ServerParams::user() const
{
    // USER and then USERNAME stand for the system's login name; the result may still be empty.
    QString u = value(QStringLiteral("user"));
    if (u.isEmpty())
        u = qEnvironmentVariable("PGUSER");
    if (u.isEmpty())
        u = qEnvironmentVariable("USER");
    if (u.isEmpty())
        u = qEnvironmentVariable("USERNAME");
    return u;
}

QString ServerParams::database() const
{
    QString d = value(QStringLiteral("dbname"));
    if (d.isEmpty())
        d = qEnvironmentVariable("PGDATABASE");
    // With no dbname and no PGDATABASE, the database is named after the resolved user, which
    // follows libpq's own rule.
    return d.isEmpty() ? user() : d;
}

QString ServerParams::describe() const
{
    return QStringLiteral("il database %1 sul server %2:%3 (utente %4)").arg(database(), host(), port(), user());
}

// ServerConnection -----------------------------------------------------------------------------

ServerConnection::~ServerConnection()
{
    close();
}

void ServerConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

void ServerConnection::setFailure(ServerFailure failure, const QString& text)
{
    m_failure = failure;
    m_error = text;
}

bool ServerConnection::open(const ServerParams& params, const Timeouts& timeouts)
{
    // open may be called on a session that is already open: the old one is closed first and the
    // failure state is reset, so no earlier error survives a new attempt.
    close();
    m_params = params;
    m_timeouts = timeouts;
    m_failure = ServerFailure::None;
    m_error.clear();
    m_sqlState.clear();

    // What a dead or far server must not do: keep the program waiting without end.
    ServerParams p = params;
    // Values the caller gave win; only missing ones are added. connect_timeout is at least 2
    // seconds, and the keepalive settings let a dead peer be noticed within about a minute of
    // silence.
    if (!p.contains(QStringLiteral("connect_timeout")))
        p.set(QStringLiteral("connect_timeout"), QString::number(qMax(2, timeouts.connectSeconds)));
    for (const auto& [key, value] : {QPair<const char*, const char*>{"keepalives", "1"},
                                     {"keepalives_idle", "30"},
                                     {"keepalives_interval", "10"},
                                     {"keepalives_count", "3"}})
        if (!p.contains(QString::fromLatin1(key)))
            p.set(QString::fromLatin1(key), QString::fromLatin1(value));
    // The encoding is forced because every text is converted with toUtf8 and fromUtf8. The
    // fallback name is used only when the caller sets no application_name.
    p.set(QStringLiteral("client_encoding"), QStringLiteral("UTF8"));
    p.set(QStringLiteral("fallback_application_name"), QStringLiteral("ZOL"));

    const Keywords kw(p.entries());
    QElapsedTimer waited;
    waited.start();
    // The call blocks until the session is up or has failed; expand_dbname 0 means dbname is taken
    // as a plain name, never as a connection string.
    PGconn* conn = PQconnectdbParams(kw.keys(), kw.values(), 0);
    // A server that let the whole connect timeout pass without an answer is as good as absent:
    // asking it again to tell why (PQping) would only make the user wait as long once more.
    const qint64 limit = qMax(2LL, p.value(QStringLiteral("connect_timeout")).toLongLong()); // libpq's least is 2 s
    const bool timedOut = p.value(QStringLiteral("connect_timeout")).toLongLong() > 0 && waited.elapsed() >= limit * 1000 - 250;
    // A null connection comes only from libpq failing to allocate one.
    if (!conn) {
        setFailure(ServerFailure::Unreachable, QStringLiteral("Memoria insufficiente per collegarsi al server."));
        return false;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = oneLine(PQerrorMessage(conn));
        const bool usedPassword = PQconnectionUsedPassword(conn);
        const bool needsPassword = PQconnectionNeedsPassword(conn);
        PQfinish(conn);
        // A failure after the full timeout, with no password involved, goes straight to
        // Unreachable without diagnose's PQping, which would make the user wait as long again.
        if (timedOut && !usedPassword && !needsPassword) {
            setFailure(ServerFailure::Unreachable, QStringLiteral("Il server dell'archivio %1:%2 non è raggiungibile.\n%3")
                                                       .arg(m_params.host(), m_params.port(), message));
            return false;
        }
        // diagnose stores the message and the kind itself; its return value is the same m_failure.
        m_failure = diagnose(message, usedPassword, needsPassword);
        return false;
    }
    m_conn = conn;
    // libpq gives server versions from 10 on as major × 10000, so 100000 is version 10.0.
    if (PQserverVersion(m_conn) < 100000) {
        setFailure(ServerFailure::ServerTooOld,
                   QStringLiteral("Il server di %1 ha una versione di PostgreSQL troppo vecchia (%2): serve la 10 "
                                  "o successiva.")
                       .arg(params.describe(), QString::fromUtf8(PQparameterStatus(m_conn, "server_version"))));
        close();
        return false;
    }
    // statement_timeout is in milliseconds and at least one second; statementSeconds 30 sets
    // 30000. When exec fails, statementFailed has already stored the failure.
    if (!exec(QStringLiteral("SET statement_timeout = %1").arg(qMax(1, timeouts.statementSeconds) * 1000))) {
        close();
        return false;
    }
    return true;
}

ServerFailure ServerConnection::diagnose(const QString& message, bool usedPassword, bool needsPassword)
{
    // The probes work on the copy p, so changing connect_timeout and dbname for them leaves
    // m_params as the user gave it.
    const QString where = m_params.describe();
    ServerParams p = m_params;
    if (!p.contains(QStringLiteral("connect_timeout")))
        p.set(QStringLiteral("connect_timeout"), QString::number(qMax(2, m_timeouts.connectSeconds)));

    // Is anybody there at all? PQping tells without logging in, whatever the server's language.
    {
        const Keywords kw(p.entries());
        // PQpingParams never logs in and does not depend on the language of the server's messages;
        // only PQPING_OK goes on to the questions below.
        switch (PQpingParams(kw.keys(), kw.values(), 0)) {
        case PQPING_OK:
            break;
        case PQPING_REJECT:
            setFailure(ServerFailure::Unreachable,
                       QStringLiteral("Il server dell'archivio %1:%2 non accetta connessioni in questo momento "
                                      "(in avvio o in arresto).\n%3")
                           .arg(m_params.host(), m_params.port(), message));
            return m_failure;
        // PQPING_NO_ATTEMPT means libpq did not even try, because the parameters themselves are
        // invalid.
        case PQPING_NO_ATTEMPT:
            setFailure(ServerFailure::BadParameters,
                       QStringLiteral("I dati di connessione al server non sono validi: %1").arg(message));
            return m_failure;
        case PQPING_NO_RESPONSE:
        default:
            setFailure(ServerFailure::Unreachable,
                       QStringLiteral("Il server dell'archivio %1:%2 non è raggiungibile.\n%3")
                           .arg(m_params.host(), m_params.port(), message));
            return m_failure;
        }
    }
    if (needsPassword) {
        setFailure(ServerFailure::PasswordMissing,
                   QStringLiteral("Il server %1:%2 chiede la password dell'utente %3, che non è nella stringa di "
                                  "connessione né nel file delle password di PostgreSQL (%4).")
                       .arg(m_params.host(), m_params.port(), m_params.user(), passwordFile()));
        return m_failure;
    }
    // The server answers and took (or did not need) a password: the same login on the
    // maintenance database tells a missing database from a refused login. The server's own
    // words are looked at first, as they are when its messages are in English.
    bool missing = message.contains(QStringLiteral("database \"%1\" does not exist").arg(m_params.database()));
    // If the same credentials log in to the postgres database, the login itself is fine and the
    // named database is what is missing. The probe is skipped when the database already is
    // postgres.
    if (!missing && m_params.database() != QLatin1String("postgres")) {
        p.set(QStringLiteral("dbname"), QStringLiteral("postgres"));
        const Keywords kw(p.entries());
        PGconn* probe = PQconnectdbParams(kw.keys(), kw.values(), 0);
        missing = probe && PQstatus(probe) == CONNECTION_OK;
        // A probe that was refused may still show that a password was sent, which separates
        // WrongPassword from AccessRefused below.
        if (probe && !missing && !usedPassword)
            usedPassword = PQconnectionUsedPassword(probe);
        PQfinish(probe);
    }
    // Checked in this order: missing database, then a password that was sent and refused, and
    // otherwise a plain refusal quoting the server's message.
    if (missing)
        setFailure(ServerFailure::DatabaseMissing, QStringLiteral("Il database %1 non esiste sul server %2:%3.")
                                                       .arg(m_params.database(), m_params.host(), m_params.port()));
    else if (usedPassword)
        setFailure(ServerFailure::WrongPassword,
                   QStringLiteral("Il server %1:%2 non ha accettato la password dell'utente %3 (password errata o "
                                  "utente sconosciuto al server).")
                       .arg(m_params.host(), m_params.port(), m_params.user()));
    else
        setFailure(ServerFailure::AccessRefused,
                   QStringLiteral("Il server rifiuta l'accesso a %1.\n%2").arg(where, message));
    return m_failure;
}

bool ServerConnection::statementFailed(const QString& sqlState, const QString& message)
{
    m_sqlState = sqlState;
    // A statement that failed because the session died is reported as ConnectionLost rather than
    // as a statement error; the SQLSTATE is kept either way.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        connectionLost(message);
        return false;
    }
    // 57014 is the SQLSTATE PostgreSQL uses for a cancelled statement, which is what the
    // statement_timeout set in open produces.
    if (sqlState == QLatin1String("57014"))
        setFailure(ServerFailure::TimedOut,
                   QStringLiteral("Il server dell'archivio non ha concluso l'operazione entro %1 secondi: %2")
                       .arg(m_timeouts.statementSeconds)
                       .arg(message));
    else
        setFailure(ServerFailure::StatementFailed, QStringLiteral("Errore del server dell'archivio: %1").arg(message));
    return false;
}

void ServerConnection::connectionLost(const QString& why)
{
    // A session that died took its open transaction with it: the server rolls it back. The
    // broken connection is let go, so that nothing here still says "in a transaction".
    if (m_conn)
        m_lostInTransaction = m_wasInTransaction;
    setFailure(ServerFailure::ConnectionLost, QStringLiteral("Il server dell'archivio non risponde: %1").arg(why));
    close();
}

bool ServerConnection::awaitAnswer(QString* why)
{
    // The deadline is the statement timeout plus the grace time, so the server's own
    // statement_timeout normally answers first with an error. Only a silent server reaches this
    // deadline; with 30 and 5 seconds, that takes 35000 ms.
    const QDeadlineTimer deadline(qint64(qMax(1, m_timeouts.statementSeconds) + qMax(1, m_timeouts.graceSeconds)) *
                                  1000);
    while (PQisBusy(m_conn)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            *why = QStringLiteral("nessuna risposta entro %1 secondi")
                       .arg(qMax(1, m_timeouts.statementSeconds) + qMax(1, m_timeouts.graceSeconds));
            return false;
        }
        // Waits at most one second at a time so the deadline is checked again; a signal gives 0
        // and the loop simply goes on.
        const int ready = platform::waitReadable(PQsocket(m_conn), int(qMin<qint64>(left, 1000)));
        // A socket that is readable while PQconsumeInput fails means the connection broke; libpq's
        // message says how, with a fixed text when it is empty.
        if (ready < 0 || (ready > 0 && !PQconsumeInput(m_conn))) {
            *why = oneLine(PQerrorMessage(m_conn));
            if (why->isEmpty())
                *why = QStringLiteral("connessione interrotta");
            return false;
        }
    }
    return true;
}

// Returns null both when no results are left (lost empty) and when the wait failed (lost set);
// callers tell the two apart by lost.
PGresult* ServerConnection::nextResult(QString* lost)
{
    if (!awaitAnswer(lost))
        return nullptr;
    lost->clear();
    return PQgetResult(m_conn);
}

bool ServerConnection::query(const QString& sql, const QVariantList& params, QList<QVariantList>* rows)
{
    // Without rows the result is freed inside run straight away instead of being converted.
    if (!rows)
        return run(sql, params, nullptr);
    ServerResult result;
    if (!run(sql, params, &result))
        return false;
    rows->clear();
    rows->reserve(result.rows.size());
    // Every value arrives as a QString or as a null QVariant, whatever the column's type, because
    // ServerRowSet::value converts only from text.
    for (int r = 0; r < result.rows.size(); ++r)
        rows->append(result.rows.row(r));
    return true;
}

bool ServerConnection::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    // Counts a command in progress as well as an open or failed transaction block.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool ServerConnection::transactionFailed() const
{
    return m_conn && PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

bool ServerConnection::run(const QString& sql, const QVariantList& params, ServerResult* result)
{
    m_sqlState.clear();
    if (!m_conn)
        return statementFailed(QString(), QStringLiteral("nessuna connessione aperta"));
    QList<QByteArray> storage;
    std::vector<const char*> values;
    storage.reserve(params.size());
    for (const QVariant& v : params) {
        // A null QVariant and an invalid QDate both go to the server as SQL NULL, a null pointer
        // among the values.
        if (v.isNull() || (v.typeId() == QMetaType::QDate && !v.toDate().isValid())) {
            values.push_back(nullptr);
            continue;
        }
        // The bytes live in storage, which lasts until the call below has copied them; values
        // keeps only pointers into it.
        storage.append(parameterText(v));
        values.push_back(storage.last().constData());
    }
    // Remembered before sending so that connectionLost can tell whether a transaction died with
    // the session.
    m_wasInTransaction = inTransaction();
    m_lostInTransaction = false;
    // With no parameter types the server infers each one from the text; the result format 0 asks
    // for text results.
    if (!PQsendQueryParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                           values.empty() ? nullptr : values.data(), nullptr, nullptr, 0))
        return statementFailed(QString(), oneLine(PQerrorMessage(m_conn)));
    // The last result is the statement's; an error among them is what is told.
    PGresult* res = nullptr;
    QString lost;
    // libpq needs every result read, up to the null one, before the next command can be sent. The
    // last result is kept, but once an error is held, later results that are not errors are
    // dropped so the error is what gets reported.
    while (PGresult* next = nextResult(&lost)) {
        const ExecStatusType s = PQresultStatus(next);
        if (res && PQresultStatus(res) == PGRES_FATAL_ERROR && s != PGRES_FATAL_ERROR) {
            PQclear(next);
            continue;
        }
        PQclear(res);
        res = next;
    }
    if (!lost.isEmpty()) {
        PQclear(res);
        connectionLost(lost);
        return false;
    }
    // Getting no result at all is treated as a failure too.
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The SQLSTATE and primary message come from the result; without a result, or without a
        // primary message, the connection's error message is used.
        const QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const QString message = oneLine(primary ? primary : PQerrorMessage(m_conn));
        PQclear(res);
        return statementFailed(state, message);
    }
    if (!result) {
        PQclear(res);
        return true;
    }
    // The result now owns res, through its row set.
    takeResult(res, result);
    return true;
}

void ServerConnection::takeResult(PGresult* res, ServerResult* result)
{
    *result = ServerResult();
    const int columns = PQnfields(res);
    for (int c = 0; c < columns; ++c) {
        result->columns.append(QString::fromUtf8(PQfname(res, c)));
        result->types.append(PQftype(res, c));
        result->tableColumns.append(PQftable(res, c) != InvalidOid);
    }
    // PQcmdTuples is empty for commands without a row count, which toInt turns into 0.
    result->affected = QByteArray(PQcmdTuples(res)).toInt();
    // The rows stay as libpq holds them: a copy of every value as a QString would double the
    // memory and cost more than reading the rows, most of whose values are never asked for.
    result->rows = ServerRowSet(res);
}

// ServerRowSet -----------------------------------------------------------------------------------

ServerRowSet::ServerRowSet(PGresult* result)
    : m_result(result, PQclear), m_rows(PQntuples(result)), m_columns(PQnfields(result))
{
}

bool ServerRowSet::isNull(int row, int column) const
{
    // contains is checked before libpq is asked, and a cell libpq marks as null also counts as
    // null.
    return !contains(row, column) || PQgetisnull(m_result.get(), row, column);
}

QByteArrayView ServerRowSet::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // The view points into libpq's memory and is only good while the PGresult this row set holds
    // is alive.
    return QByteArrayView(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QVariant ServerRowSet::value(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // Every non-null value comes back as a QString, whatever the server type; the column types in
    // ServerResult are what a caller converts by.
    return QString::fromUtf8(text(row, column));
}

QVariantList ServerRowSet::row(int row) const
{
    QVariantList values;
    values.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        values.append(value(row, c));
    return values;
}

bool ServerConnection::exec(const QString& sql, const QVariantList& params)
{
    return query(sql, params, nullptr);
}

QVariant ServerConnection::scalar(const QString& sql, const QVariantList& params, bool* ok)
{
    QList<QVariantList> rows;
    const bool done = query(sql, params, &rows);
    if (ok)
        *ok = done;
    // The first column of the first row; a query that succeeds with no rows gives a null QVariant
    // with ok true.
    return done && !rows.isEmpty() && !rows.first().isEmpty() ? rows.first().first() : QVariant();
}

bool ServerConnection::copyRows(const QString& table, const QStringList& columns, const QList<QStringList>& rows)
{
    m_sqlState.clear();
    if (!m_conn)
        return statementFailed(QString(), QStringLiteral("nessuna connessione aperta"));
    // Table and column names go into the statement as they stand; the data itself follows in
    // COPY's text format.
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    m_wasInTransaction = inTransaction();
    m_lostInTransaction = false;
    if (!PQsendQuery(m_conn, sql.toUtf8().constData()))
        return statementFailed(QString(), oneLine(PQerrorMessage(m_conn)));
    QString lost;
    PGresult* res = nextResult(&lost);
    if (!lost.isEmpty()) {
        connectionLost(lost);
        return false;
    }
    // The server refused the COPY, for instance for an unknown table. Its remaining results are
    // read off so the connection can take the next statement.
    if (!res || PQresultStatus(res) != PGRES_COPY_IN) {
        const QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        const QString message = oneLine(PQerrorMessage(m_conn));
        PQclear(res);
        // What else the server sends for the refused COPY, so that the next statement can go.
        while (res && (res = nextResult(&lost)) != nullptr)
            PQclear(res);
        if (!lost.isEmpty()) {
            connectionLost(lost);
            return false;
        }
        return statementFailed(state, message);
    }
    PQclear(res);
    QByteArray chunk;
    bool sent = true;
    // Rows are sent in batches of a little over 64 KiB. With 1000 rows of 100 bytes each, the
    // first send goes at row 656 (65600 bytes) and the remaining 344 rows go with the last one. An
    // empty list sends no data, and the COPY ends with no rows.
    for (qsizetype i = 0; i < rows.size() && sent; ++i) {
        QStringList fields;
        fields.reserve(rows[i].size());
        for (const QString& f : rows[i])
            fields.append(copyField(f));
        chunk += fields.join(QLatin1Char('\t')).toUtf8();
        chunk += '\n';
        if (chunk.size() > 64 * 1024 || i + 1 == rows.size()) {
            // Any answer other than 1 stops the loop, and the COPY is then ended with an error
            // message.
            sent = PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) == 1;
            chunk.clear();
        }
    }
    // Passing an error text to PQputCopyEnd makes the server abort the COPY rather than store the
    // rows sent so far.
    const bool ended = PQputCopyEnd(m_conn, sent ? nullptr : "invio interrotto") == 1;
    bool ok = sent && ended;
    QString state;
    QString message;
    // Every result is read until the null one; when more than one fails, the last failure's state
    // and message are kept.
    while ((res = nextResult(&lost)) != nullptr) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK) {
            ok = false;
            state = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
            const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
            message = oneLine(primary ? primary : PQerrorMessage(m_conn));
        }
        PQclear(res);
    }
    if (!lost.isEmpty()) {
        connectionLost(lost);
        return false;
    }
    // The message comes from the failing result when there was one, and otherwise from the
    // connection.
    if (!ok)
        return statementFailed(state, message.isEmpty() ? oneLine(PQerrorMessage(m_conn)) : message);
    return true;
}

} // namespace zol
