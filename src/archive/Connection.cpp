#include "archive/Connection.h"

#include "archive/Schema.h"
#include "archive/ServerConnection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

namespace zol {

QVariant toSqlValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
    }
    return value;
}

namespace {

void bindValue(sqlite3_stmt* stmt, int pos, const QVariant& raw)
{
    const QVariant v = toSqlValue(raw);
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, pos);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        sqlite3_bind_int64(stmt, pos, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, pos, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(stmt, pos, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

SqlError errorOf(sqlite3* db, int rc)
{
    SqlError e;
    e.code = rc & 0xff;
    e.extended = db ? sqlite3_extended_errcode(db) : rc;
    e.text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // Another clerk's transaction on the same table files outlasted the busy wait: the user
    // needs to know it is a moment's matter, not a fault of the archive.
    if (e.code == SQLITE_BUSY || e.code == SQLITE_LOCKED)
        e.text = QStringLiteral(
            "L'archivio è in uso da un altro utente o programma in questo momento: riprovare più tardi.");
    return e;
}

QString fileUri(const QString& path, const char* mode)
{
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") + QLatin1String(mode);
}

} // namespace

// A statement on the server archive: its text in the server's form, its parameters, and once run
// its rows.
struct ServerStatement
{
    QString sql;
    QHash<QString, int> names;
    QVariantList values;
    bool ran = false;
    int current = -1;
    ServerResult result;
};

namespace {

// Turns a statement written for the embedded engine into the server's form, in one walk over its
// text that leaves texts in quotes, quoted names and comments alone:
//  - "?" and ":name" parameters become $1, $2, ... (a name used twice keeps its number);
//  - CAST(x AS INTEGER) takes the whole number at the start of x's text, 0 when there is none, as
//    the embedded engine does (the server would fail the statement on "abc"; MDPROF keeps the
//    professional's id as text);
//  - LIKE ignores the case of the 26 letters only, with no escape character, as the embedded
//    engine's LIKE does ("à" stays apart from "À"; the server's own ILIKE folds by its locale).
class ServerDialect
{
public:
    QHash<QString, int> names;
    int count = 0;

    QString translate(QStringView sql)
    {
        QString out;
        out.reserve(sql.size() + 16);
        const qsizetype n = sql.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = sql.at(i);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype end = quotedEnd(sql, i);
                out.append(sql.mid(i, end - i));
                i = end;
            } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
                qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
                j = j < 0 ? n : j;
                out.append(sql.mid(i, j - i));
                i = j;
            } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
                qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
                j = j < 0 ? n : j + 2;
                out.append(sql.mid(i, j - i));
                i = j;
            } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                out.append(QLatin1String("::"));
                i += 2;
            } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql.at(i + 1)) && !sql.at(i + 1).isDigit()) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                const QString name = sql.mid(i, j - i).toString();
                int number = names.value(name);
                if (number == 0) {
                    number = ++count;
                    names.insert(name, number);
                }
                out.append(QLatin1Char('$') + QString::number(number));
                i = j;
            } else if (c == QLatin1Char('?')) {
                qsizetype j = i + 1;
                while (j < n && sql.at(j).isDigit())
                    ++j;
                const int number = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : ++count;
                count = qMax(count, number);
                out.append(QLatin1Char('$') + QString::number(number));
                i = j;
            } else if (c.isLetter() && (i == 0 || !isNameChar(sql.at(i - 1)))) {
                qsizetype j = i;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                const QStringView word = sql.mid(i, j - i);
                if (word.compare(QLatin1String("CAST"), Qt::CaseInsensitive) == 0 && castToInteger(sql, j, &out, &i))
                    continue;
                if (word.compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0 && orderBy(sql, j, &out, &i))
                    continue;
                if (word.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
                    like(sql, j, &out, &i);
                    continue;
                }
                out.append(word);
                i = j;
            } else {
                out.append(c);
                ++i;
            }
        }
        return out;
    }

private:
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // Just past the closing quote of the text or name that starts at i (doubled quotes inside).
    static qsizetype quotedEnd(QStringView sql, qsizetype i)
    {
        const QChar q = sql.at(i);
        qsizetype j = i + 1;
        while (j < sql.size()) {
            if (sql.at(j) == q) {
                if (j + 1 < sql.size() && sql.at(j + 1) == q) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return sql.size();
    }

    static qsizetype skipSpaces(QStringView sql, qsizetype i)
    {
        while (i < sql.size() && sql.at(i).isSpace())
            ++i;
        return i;
    }

    // The closing parenthesis that matches the one at open, or -1.
    static qsizetype matching(QStringView sql, qsizetype open)
    {
        int depth = 0;
        for (qsizetype j = open; j < sql.size(); ++j) {
            const QChar c = sql.at(j);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                j = quotedEnd(sql, j) - 1;
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')') && --depth == 0) {
                return j;
            }
        }
        return -1;
    }

    // CAST( x AS INTEGER ) from after the word CAST at from; false for any other cast.
    bool castToInteger(QStringView sql, qsizetype from, QString* out, qsizetype* next)
    {
        const qsizetype open = skipSpaces(sql, from);
        if (open >= sql.size() || sql.at(open) != QLatin1Char('('))
            return false;
        const qsizetype close = matching(sql, open);
        if (close < 0)
            return false;
        const QStringView inside = sql.mid(open + 1, close - open - 1);
        static const QRegularExpression asInteger(QStringLiteral("\\s+AS\\s+(INTEGER|INT|BIGINT)\\s*$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = asInteger.match(inside.toString());
        if (!m.hasMatch())
            return false;
        const QString value = translate(inside.left(m.capturedStart()));
        out->append(QStringLiteral("COALESCE(CAST(substring(CAST(%1 AS TEXT) from '^\\s*([-+]?[0-9]{1,18})') AS "
                                   "BIGINT), 0)")
                        .arg(value));
        *next = close + 1;
        return true;
    }

    // ORDER BY from after the word ORDER at from: each term gets NULLS FIRST when ascending and
    // NULLS LAST when descending, as the embedded engine orders missing values (the server puts
    // them the other way round).
    bool orderBy(QStringView sql, qsizetype from, QString* out, qsizetype* next)
    {
        const qsizetype by = skipSpaces(sql, from);
        if (!sql.mid(by).startsWith(QLatin1String("BY"), Qt::CaseInsensitive) ||
            (by + 2 < sql.size() && isNameChar(sql.at(by + 2))))
            return false;
        static const QStringList ends{QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                      QStringLiteral("FOR"),    QStringLiteral("UNION"),  QStringLiteral("EXCEPT"),
                                      QStringLiteral("INTERSECT"), QStringLiteral("RETURNING"),
                                      QStringLiteral("ROWS"),   QStringLiteral("RANGE"),  QStringLiteral("GROUPS")};
        QList<QStringView> terms;
        qsizetype termStart = by + 2;
        qsizetype j = termStart;
        int depth = 0;
        while (j < sql.size()) {
            const QChar c = sql.at(j);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                j = quotedEnd(sql, j);
                continue;
            }
            if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')')) {
                if (--depth < 0)
                    break;
            } else if (c == QLatin1Char(';') && depth == 0) {
                break;
            } else if (c == QLatin1Char(',') && depth == 0) {
                terms << sql.mid(termStart, j - termStart);
                termStart = j + 1;
            } else if (depth == 0 && c.isLetter() && !isNameChar(sql.at(j - 1))) {
                qsizetype k = j;
                while (k < sql.size() && isNameChar(sql.at(k)))
                    ++k;
                const QString word = sql.mid(j, k - j).toString().toUpper();
                if (ends.contains(word))
                    break;
                j = k;
                continue;
            }
            ++j;
        }
        terms << sql.mid(termStart, j - termStart);
        static const QRegularExpression desc(QStringLiteral("\\bDESC\\s*$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression nulls(QStringLiteral("\\bNULLS\\s+(FIRST|LAST)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
        out->append(sql.mid(from - 5, 5)); // ORDER as written
        out->append(sql.mid(from, by + 2 - from));
        for (int t = 0; t < terms.size(); ++t) {
            if (t > 0)
                out->append(QLatin1Char(','));
            const QString term = translate(terms.at(t));
            const QString trimmed = term.trimmed();
            if (trimmed.isEmpty() || nulls.match(trimmed).hasMatch()) {
                out->append(term);
                continue;
            }
            // Keep the space after the term, so that the next word stays apart.
            qsizetype keep = term.size();
            while (keep > 0 && term.at(keep - 1).isSpace())
                --keep;
            out->append(term.left(keep));
            out->append(desc.match(trimmed).hasMatch() ? QLatin1String(" NULLS LAST") : QLatin1String(" NULLS FIRST"));
            out->append(term.mid(keep));
        }
        *next = j;
        return true;
    }

    // LIKE from after the word at from. A parameter or a quoted text as the pattern gets the
    // collation and the escape written after it; another pattern keeps the server's escape.
    void like(QStringView sql, qsizetype from, QString* out, qsizetype* next)
    {
        out->append(QLatin1String("ILIKE"));
        const qsizetype start = skipSpaces(sql, from);
        qsizetype end = start;
        if (end < sql.size() && (sql.at(end) == QLatin1Char('\'')))
            end = quotedEnd(sql, end);
        else if (end < sql.size() && (sql.at(end) == QLatin1Char(':') || sql.at(end) == QLatin1Char('?'))) {
            ++end;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
        }
        const qsizetype after = skipSpaces(sql, end);
        const bool simple = end > start && !(after + 1 < sql.size() && sql.at(after) == QLatin1Char('|')) &&
                            !sql.mid(after).startsWith(QLatin1String("ESCAPE"), Qt::CaseInsensitive);
        if (!simple) {
            out->append(QLatin1Char(' '));
            *next = start;
            // A pattern made of parts: the collation on an empty first part keeps the case rule to
            // the 26 letters for the whole pattern.
            out->append(QLatin1String("'' COLLATE \"C\" || "));
            return;
        }
        out->append(sql.mid(from, start - from));
        out->append(translate(sql.mid(start, end - start)));
        out->append(QLatin1String(" COLLATE \"C\" ESCAPE ''"));
        *next = end;
    }
};

} // namespace

int serverParameters(const QString& sql, QString* out, QHash<QString, int>* names)
{
    ServerDialect dialect;
    *out = dialect.translate(sql);
    *names = dialect.names;
    return dialect.count;
}

namespace {

// libpq's numbers of the types the archive's columns and expressions have.
enum ServerType : unsigned {
    BoolType = 16,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    OidType = 26,
    Float4Type = 700,
    Float8Type = 701,
    VarcharType = 1043,
    DateType = 1082,
    NumericType = 1700,
};

// A whole number as the server writes it: an optional sign and at most 18 digits, read without a
// QString in between; false for anything else, which the slower general reading then takes.
bool wholeNumber(QByteArrayView text, qlonglong* number)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative || (!text.isEmpty() && text.at(0) == '+'))
        ++i;
    if (i == text.size() || text.size() - i > 18)
        return false;
    qlonglong n = 0;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *number = negative ? -n : n;
    return true;
}

// A value of a row as the embedded engine gives it: whole numbers as qint64, other numbers as
// double, the rest (texts and dates, ISO text) as QString, NULL as an invalid QVariant.
QVariant fromServer(const ServerRowSet& rows, int row, int column, unsigned type)
{
    if (rows.isNull(row, column))
        return {};
    const QByteArrayView text = rows.text(row, column);
    qlonglong n = 0;
    switch (type) {
    case BoolType:
        return QVariant(qlonglong(text == "t" ? 1 : 0));
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case OidType:
        return QVariant(wholeNumber(text, &n) ? n : text.toLongLong());
    case Float4Type:
    case Float8Type:
        return QVariant(text.toDouble());
    case NumericType:
        if (wholeNumber(text, &n))
            return QVariant(n);
        {
            bool whole = false;
            n = text.toLongLong(&whole);
            return whole ? QVariant(n) : QVariant(text.toDouble());
        }
    default:
        return QString::fromUtf8(text);
    }
}

bool isTransactionControl(const QString& sql)
{
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    return head == QLatin1String("BEGIN") || head == QLatin1String("COMMIT") || head == QLatin1String("END") ||
           head == QLatin1String("ROLLBACK") || head == QLatin1String("SAVEPOINT") ||
           head == QLatin1String("RELEASE") || head == QLatin1String("START");
}

} // namespace

// --- Statement

Statement::Statement() = default;

Statement::Statement(Connection* connection, sqlite3_stmt* stmt, const QStringList& schemas)
    : m_connection(connection), m_stmt(stmt), m_schemas(schemas)
{
}

Statement::Statement(Connection* connection, std::unique_ptr<ServerStatement> server)
    : m_connection(connection), m_server(std::move(server))
{
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection), m_stmt(other.m_stmt), m_server(std::move(other.m_server)),
      m_schemas(std::move(other.m_schemas)), m_error(other.m_error)
{
    other.m_stmt = nullptr;
}

bool Statement::runOnServer() const
{
    if (!m_server->ran) {
        m_server->ran = true;
        m_server->current = -1;
        SqlError e;
        if (!m_connection || !m_connection->runServer(*m_server, &e)) {
            const_cast<Statement*>(this)->m_error = e;
            return false;
        }
    }
    return !m_error.isError();
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_connection = other.m_connection;
        m_stmt = other.m_stmt;
        m_server = std::move(other.m_server);
        m_schemas = std::move(other.m_schemas);
        m_error = other.m_error;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void Statement::bind(const QString& name, const QVariant& value)
{
    if (m_server) {
        const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
        const int number = m_server->names.value(key);
        if (number > 0 && number <= m_server->values.size())
            m_server->values[number - 1] = toSqlValue(value);
        return;
    }
    if (!m_stmt)
        return;
    QByteArray n = name.toUtf8();
    if (!n.startsWith(':') && !n.startsWith('@') && !n.startsWith('$'))
        n.prepend(':');
    const int pos = sqlite3_bind_parameter_index(m_stmt, n.constData());
    if (pos > 0)
        bindValue(m_stmt, pos, value);
}

void Statement::bind(int position, const QVariant& value)
{
    if (m_server) {
        if (position > 0 && position <= m_server->values.size())
            m_server->values[position - 1] = toSqlValue(value);
        return;
    }
    if (m_stmt)
        bindValue(m_stmt, position, value);
}

void Statement::bindAll(const QVariantMap& named)
{
    for (auto it = named.begin(); it != named.end(); ++it)
        bind(it.key(), it.value());
}

void Statement::bindAll(const QVariantList& positional)
{
    for (int i = 0; i < positional.size(); ++i)
        bind(i + 1, positional.at(i));
}

bool Statement::step()
{
    if (m_server) {
        if (!runOnServer())
            return false;
        if (m_server->current + 1 < m_server->result.rows.size()) {
            ++m_server->current;
            return true;
        }
        m_server->current = m_server->result.rows.size();
        return false;
    }
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_error = {};
        return false;
    }
    m_error = errorOf(sqlite3_db_handle(m_stmt), rc);
    if (m_connection) {
        if (Connection::isDamage(m_error))
            m_connection->damageMet(m_schemas, m_error);
        m_connection->setError(m_error);
    }
    return false;
}

bool Statement::exec()
{
    while (step()) {
    }
    return !m_error.isError();
}

void Statement::reset()
{
    if (m_server) {
        m_server->ran = false;
        m_server->current = -1;
        m_server->result = ServerResult();
        for (QVariant& v : m_server->values)
            v = QVariant();
    }
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    m_error = {};
}

int Statement::columnCount() const
{
    if (m_server)
        return runOnServer() ? int(m_server->result.columns.size()) : 0;
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int i) const
{
    // The server spells the names it was given without quotes in small letters; the program's
    // statements write them in capitals, as the embedded engine gives them back.
    if (m_server)
        return runOnServer() ? m_server->result.columns.value(i).toUpper() : QString();
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

QString Statement::declaredType(int i) const
{
    if (m_server) {
        // Like the embedded engine: a type only for a column of a table, not for an expression.
        if (!runOnServer() || !m_server->result.tableColumns.value(i))
            return {};
        switch (m_server->result.types.value(i)) {
        case Int2Type:
            return QStringLiteral("SMALLINT");
        case Int4Type:
        case Int8Type:
            return QStringLiteral("INTEGER");
        case DateType:
            return QStringLiteral("DATE");
        case VarcharType:
            return QStringLiteral("VARCHAR");
        default:
            return {};
        }
    }
    const char* t = m_stmt ? sqlite3_column_decltype(m_stmt, i) : nullptr;
    return t ? QString::fromUtf8(t) : QString();
}

QVariant Statement::value(int i) const
{
    if (m_server) {
        const ServerResult& r = m_server->result;
        return fromServer(r.rows, m_server->current, i, r.types.value(i));
    }
    if (!m_stmt)
        return {};
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                          sqlite3_column_bytes(m_stmt, i)));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant();
    }
}

// --- Connection

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::useServer(std::unique_ptr<ServerConnection> server)
{
    // A new connection after a lost one: the lost transaction still waits for its ROLLBACK.
    const bool lost = m_transactionLost;
    close();
    m_transactionLost = lost && server;
    m_server = std::move(server);
    m_serverLastId = 0;
    m_serverChanges = 0;
    m_error = {};
}

bool Connection::runServer(ServerStatement& s, SqlError* error)
{
    ServerConnection& server = *m_server;
    const auto failed = [&](const QString& text, const QString& state) {
        *error = SqlError{SQLITE_ERROR, SQLITE_ERROR, text};
        error->serverLost = !server.isOpen() || m_transactionLost;
        if (!server.isOpen() && server.lostInTransaction() && !m_transactionLost) {
            m_transactionLost = true;
            m_lossText = text;
        }
        m_serverState = state;
        m_error = *error;
        // The handler may put a new connection in place of the broken one: server is not
        // looked at after it.
        if (serverFailureHandler)
            serverFailureHandler(*error);
        m_error = *error;
        return false;
    };
    if (!s.sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        ++m_serverWrites; // failed or not: a failed statement may end a transaction
    const bool control = isTransactionControl(s.sql);
    if (m_transactionLost) {
        const QString head = s.sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        if (head == QLatin1String("ROLLBACK") || head == QLatin1String("BEGIN") || head == QLatin1String("START")) {
            m_transactionLost = false;
            if (head == QLatin1String("ROLLBACK") && !server.isOpen()) {
                m_error = {}; // the server undid it when the session died
                s.result = ServerResult();
                return true;
            }
        } else {
            return failed(m_lossText, QStringLiteral("08006"));
        }
    }
    if (!server.isOpen())
        return failed(server.failure() == ServerFailure::ConnectionLost
                          ? server.errorText()
                          : QStringLiteral("L'archivio sul server non è aperto."),
                      QString());
    if (beforeServerStatement)
        beforeServerStatement(s.sql);
    if (control && server.transactionFailed() && s.sql.trimmed().toUpper().startsWith(QLatin1String("COMMIT"))) {
        // The server would end a spoiled transaction with a ROLLBACK and call it done.
        server.exec(QStringLiteral("ROLLBACK"));
        return failed(QStringLiteral("Errore del server dell'archivio: la transazione è stata annullata da un errore "
                                     "precedente e nulla è stato salvato."),
                      QStringLiteral("25P02"));
    }
    // A failed statement spoils the whole transaction on the server; the embedded engine undoes
    // only the statement. A savepoint around each statement gives the embedded behaviour.
    const bool guarded = !control && server.inTransaction() && !server.transactionFailed();
    if (guarded && !server.exec(QStringLiteral("SAVEPOINT zol_statement")))
        return failed(server.errorText(), server.sqlState());
    if (!server.run(s.sql, s.values, &s.result)) {
        const QString text = server.errorText();
        const QString state = server.sqlState();
        if (guarded && server.isOpen()) {
            server.exec(QStringLiteral("ROLLBACK TO SAVEPOINT zol_statement"));
            server.exec(QStringLiteral("RELEASE SAVEPOINT zol_statement"));
        }
        s.result = ServerResult();
        return failed(text, state);
    }
    if (guarded && !server.exec(QStringLiteral("RELEASE SAVEPOINT zol_statement")))
        return failed(server.errorText(), server.sqlState());
    m_serverChanges = s.result.affected;
    if (!s.result.rows.isEmpty() && !s.result.columns.isEmpty() &&
        s.sql.trimmed().startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        m_serverLastId = s.result.rows.text(s.result.rows.size() - 1, 0).toLongLong(); // the last row, as on SQLite
    m_error = {};
    return true;
}

bool Connection::open(const QString& path, bool create, bool readOnly)
{
    close();
    const char* mode = readOnly ? "ro" : (create ? "rwc" : "rw");
    const int flags = SQLITE_OPEN_URI | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      (create && !readOnly ? SQLITE_OPEN_CREATE : 0);
    const QByteArray uri = fileUri(path, mode).toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_error = errorOf(db, rc);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_set_authorizer(m_db, &Connection::authorize, this);
    sqlite3_busy_timeout(m_db, 3000);
    m_error = {};
    // A rollback journal with full sync: the only setting under which a transaction over
    // attached files is atomic (WAL commits each file on its own).
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    m_error = {};
    return true;
}

void Connection::close()
{
    m_server.reset();
    m_transactionLost = false;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool Connection::attach(const QString& schema, const QString& path)
{
    if (m_server) {
        m_error = {SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("un archivio sul server non ha file di tabella")};
        return false;
    }
    if (!QFileInfo::exists(path)) {
        m_error = {SQLITE_CANTOPEN, SQLITE_CANTOPEN, QStringLiteral("unable to open database: %1").arg(path)};
        return false;
    }
    if (!exec(QStringLiteral("ATTACH DATABASE :uri AS \"%1\"").arg(schema),
              QVariantMap{{QStringLiteral(":uri"), fileUri(path, "rw")}}))
        return false;
    exec(QStringLiteral("PRAGMA \"%1\".journal_mode=DELETE").arg(schema));
    exec(QStringLiteral("PRAGMA \"%1\".synchronous=FULL").arg(schema));
    m_error = {};
    return true;
}

bool Connection::detach(const QString& schema)
{
    return exec(QStringLiteral("DETACH DATABASE \"%1\"").arg(schema));
}

Statement Connection::prepare(const QString& sql)
{
    if (m_server) {
        auto s = std::make_unique<ServerStatement>();
        const int count = serverParameters(sql, &s->sql, &s->names);
        // The server has no last row number: an insert into a table of the archive gives its
        // new key back, which lastInsertRowid() then tells.
        static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+\"?(\\w+)\"?[\\s(]"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = insert.match(s->sql);
        if (m.hasMatch() && !s->sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive)) {
            const TableDef* def = Schema::table(m.captured(1));
            if (def && !def->keyColumn.isEmpty()) {
                while (s->sql.endsWith(QLatin1Char(';')) || s->sql.endsWith(QLatin1Char(' ')) ||
                       s->sql.endsWith(QLatin1Char('\n')))
                    s->sql.chop(1);
                s->sql += QStringLiteral(" RETURNING ") + def->keyColumn;
            }
        }
        for (int i = 0; i < count; ++i)
            s->values.append(QVariant());
        m_error = {};
        return Statement(this, std::move(s));
    }
    if (!m_db) {
        m_error = {SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("connessione chiusa")};
        return {};
    }
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    m_collected.clear();
    m_collecting = true;
    const int rc = sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &stmt, nullptr);
    m_collecting = false;
    if (rc != SQLITE_OK) {
        SqlError e = errorOf(m_db, rc);
        if (isDamage(e)) {
            const QStringList schemas = m_collected;
            damageMet(schemas, e);
        }
        m_error = e;
        return {};
    }
    m_error = {};
    return Statement(this, stmt, m_collected);
}

int Connection::authorize(void* self, int, const char*, const char*, const char* schema, const char*)
{
    // Only watches: notes which databases a statement being prepared uses.
    auto* c = static_cast<Connection*>(self);
    if (c->m_collecting && schema && *schema) {
        const QString name = QString::fromUtf8(schema);
        if (!c->m_collected.contains(name))
            c->m_collected << name;
    }
    return SQLITE_OK;
}

bool Connection::isDamage(const SqlError& error)
{
    return error.code == SQLITE_CORRUPT || error.code == SQLITE_NOTADB || error.code == SQLITE_IOERR;
}

void Connection::damageMet(const QStringList& schemas, SqlError& error)
{
    if (!damageHandler || m_inDamageHandler)
        return;
    m_inDamageHandler = true;
    damageHandler(schemas, error);
    m_inDamageHandler = false;
}

bool Connection::exec(const QString& sql, const QVariantMap& params)
{
    Statement s = prepare(sql);
    if (!s.isValid())
        return false;
    s.bindAll(params);
    return s.exec();
}

bool Connection::exec(const QString& sql, const QVariantList& params)
{
    Statement s = prepare(sql);
    if (!s.isValid())
        return false;
    s.bindAll(params);
    return s.exec();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    Statement s = prepare(sql);
    if (!s.isValid())
        return {};
    s.bindAll(params);
    if (s.step())
        return s.value(0);
    return {};
}

qint64 Connection::lastInsertRowid() const
{
    if (m_server)
        return m_serverLastId;
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Connection::changes() const
{
    if (m_server)
        return m_serverChanges;
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Connection::inTransaction() const
{
    if (m_server)
        return m_transactionLost || m_server->inTransaction();
    return m_db && !sqlite3_get_autocommit(m_db);
}

SqlError Connection::currentError() const
{
    if (m_server)
        return m_error;
    return m_db ? errorOf(m_db, sqlite3_errcode(m_db)) : SqlError{};
}

} // namespace zol
