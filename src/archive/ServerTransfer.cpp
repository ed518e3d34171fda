#include "archive/ServerTransfer.h"

#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Platform.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace zol {
namespace {

const QString kStagingMarker = QStringLiteral(".zol-esporta");
constexpr int kShownProblems = 50;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What the server says of one column: its type as information_schema names it and, for a text,
// its width in characters.
struct ServerColumn
{
    QString type;
    int width = 0;
};

// A row as both sides can show it: each value as text (numbers in decimal, dates as YYYY-MM-DD),
// a null QVariant for NULL.
using Row = QVariantList;

QString columnList(const TableDef& table)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

int keyIndex(const TableDef& table)
{
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.columns.at(i).name == table.keyColumn)
            return i;
    return 0;
}

QString selectAll(const TableDef& table)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columnList(table), table.name, table.keyColumn);
}

// The table file of dataFolder named fileName, found without regard to letter case.
QString findTableFile(const QString& dataFolder, const QString& fileName)
{
    const QDir dir(dataFolder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    return {};
}

// A value for a message: on one line and not longer than a line.
QString shown(const QString& value)
{
    QString s = value;
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("...");
    return QStringLiteral("«%1»").arg(s);
}

QString rowName(const TableDef& table, const QVariant& key)
{
    return QStringLiteral("tabella %1, riga %2 = %3").arg(table.name, table.keyColumn, key.toString());
}

bool isDate(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return iso.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

// The stored value of column i of the current row, as text that the server's column takes, or a
// null QVariant for NULL. A value that the column cannot take sets problem (what is wrong with
// it) and gives a null QVariant. SQLite keeps whatever was written, whatever the declared type,
// so every storage class is looked at.
QVariant storedValue(sqlite3_stmt* stmt, int i, const ColumnDef& column, const ServerColumn& server, QString* problem)
{
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return {};
    const auto text = [&] {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const QString s = QString::fromUtf8(p, sqlite3_column_bytes(stmt, i));
        return s.isNull() ? QStringLiteral("") : s;
    };
    if (storage == SQLITE_BLOB) {
        *problem = QStringLiteral("contiene un valore binario di %1 byte, non un %2")
                       .arg(sqlite3_column_bytes(stmt, i))
                       .arg(column.type == ColumnType::Text   ? QStringLiteral("testo")
                            : column.type == ColumnType::Date ? QStringLiteral("data")
                                                              : QStringLiteral("numero"));
        return {};
    }
    switch (column.type) {
    case ColumnType::AutoInc:
    case ColumnType::Integer:
    case ColumnType::SmallInt: {
        qint64 value = 0;
        bool ok = false;
        if (storage == SQLITE_INTEGER) {
            value = sqlite3_column_int64(stmt, i);
            ok = true;
        } else if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(stmt, i);
            ok = d == double(qint64(d)) && d > -9.2e18 && d < 9.2e18;
            value = ok ? qint64(d) : 0;
        } else {
            value = text().toLongLong(&ok);
        }
        if (!ok) {
            *problem = QStringLiteral("%1 non è un numero intero").arg(shown(text()));
            return {};
        }
        const bool small = server.type == QLatin1String("smallint");
        const qint64 low = small ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
        const qint64 high = small ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
        if (value < low || value > high) {
            *problem = QStringLiteral("il numero %1 è fuori dall'intervallo della colonna %2 del server (da %3 a %4)")
                           .arg(value)
                           .arg(server.type.toUpper())
                           .arg(low)
                           .arg(high);
            return {};
        }
        return QString::number(value);
    }
    case ColumnType::Date: {
        const QString s = text();
        if (storage != SQLITE_TEXT || !isDate(s)) {
            *problem = QStringLiteral("%1 non è una data (AAAA-MM-GG)").arg(shown(s));
            return {};
        }
        return s;
    }
    case ColumnType::Text: {
        const QString s = text();
        if (s.contains(QChar(0))) {
            *problem = QStringLiteral("il testo %1 contiene un carattere nullo").arg(shown(s));
            return {};
        }
        const qsizetype length = s.toUcs4().size(); // the server counts characters, not UTF-16 units
        if (server.width > 0 && length > server.width) {
            *problem = QStringLiteral("il testo %1 è lungo %2 caratteri, la colonna del server ne ammette %3")
                           .arg(shown(s))
                           .arg(length)
                           .arg(server.width);
            return {};
        }
        return s;
    }
    }
    return {};
}

// The server column a column of the layout is checked against when the server is not asked
// (reading back an exported table file).
ServerColumn layoutColumn(const ColumnDef& column)
{
    switch (column.type) {
    case ColumnType::SmallInt:
        return {QStringLiteral("smallint"), 0};
    case ColumnType::Text:
        return {QStringLiteral("character varying"), column.width};
    case ColumnType::Date:
        return {QStringLiteral("date"), 0};
    default:
        return {QStringLiteral("integer"), 0};
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

// The first difference between the rows of table on both sides, for the user; empty when they
// are equal. whereFrom and whereTo name the two sides ("l'archivio", "il server").
QString firstDifference(const TableDef& table, const QList<Row>& from, const QList<Row>& to, const QString& toName)
{
    const int key = keyIndex(table);
    for (qsizetype r = 0; r < qMin(from.size(), to.size()); ++r) {
        const Row& a = from.at(r);
        const Row& b = to.at(r);
        for (int c = 0; c < table.columns.size(); ++c) {
            if (sameValue(a.value(c), b.value(c)))
                continue;
            const auto show = [](const QVariant& v) { return v.isNull() ? QStringLiteral("NULL") : shown(v.toString()); };
            return QStringLiteral("Nel %1 la %2, colonna %3, vale %4 invece di %5.")
                .arg(toName, rowName(table, a.value(key)), table.columns.at(c).name, show(b.value(c)), show(a.value(c)));
        }
    }
    if (from.size() != to.size())
        return QStringLiteral("Nel %1 la tabella %2 ha %3 righe invece di %4.")
            .arg(toName, table.name)
            .arg(to.size())
            .arg(from.size());
    return {};
}

// The rows of a table file at the current layout, each value checked against columns. Problems
// (one line per value that does not fit) are appended to problems; error is set when the file
// cannot be read at all.
bool readTableFile(Connection& db, const TableDef& table, const QHash<QString, ServerColumn>& columns,
                   QList<Row>* rows, QStringList* problems, QString* error)
{
    Statement s = db.prepare(selectAll(table));
    if (!s.isValid()) {
        *error = db.error().text;
        return false;
    }
    const int key = keyIndex(table);
    rows->clear();
    while (s.step()) {
        Row row;
        row.reserve(table.columns.size());
        for (int c = 0; c < table.columns.size(); ++c) {
            const ColumnDef& def = table.columns.at(c);
            QString problem;
            row.append(storedValue(s.handle(), c, def, columns.value(def.name), &problem));
            if (!problem.isEmpty()) {
                const QVariant k = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), key)));
                problems->append(QStringLiteral("Nella %1, colonna %2: %3.").arg(rowName(table, k), def.name, problem));
            }
        }
        rows->append(row);
    }
    if (s.error().isError()) {
        *error = s.error().text;
        return false;
    }
    return true;
}

qint64 largestKey(const TableDef& table, const QList<Row>& rows)
{
    const int key = keyIndex(table);
    qint64 largest = 0;
    for (const Row& r : rows)
        largest = qMax(largest, r.value(key).toLongLong());
    return largest;
}

} // namespace

QString ServerTransfer::stagingFolderFor(const QString& programFolder)
{
    return QDir::cleanPath(QDir(programFolder).absolutePath()) + QStringLiteral(".tmp-esporta");
}

bool ServerTransfer::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool ServerTransfer::failRollingBack(const QString& text)
{
    m_connection.exec(QStringLiteral("ROLLBACK"));
    return fail(text);
}

void ServerTransfer::say(const QString& line)
{
    if (m_step)
        m_step(line);
}

bool ServerTransfer::importArchive(const QString& dataFolder)
{
    m_error.clear();
    m_problems.clear();
    m_counts.clear();
    const QString database = m_connection.params().database();
    const QList<TableDef>& tables = Schema::tables();

    // Every table file first: an archive that cannot be read whole is refused before the server
    // is touched.
    std::vector<std::unique_ptr<Connection>> files;
    for (const TableDef& t : tables) {
        const QString path = findTableFile(dataFolder, t.fileName());
        if (path.isEmpty())
            return fail(QStringLiteral("Nell'archivio %1 manca la tabella %2 (%3).")
                            .arg(native(dataFolder), t.name, t.fileName()));
        auto db = std::make_unique<Connection>();
        if (!db->open(path, false, true))
            return fail(QStringLiteral("Impossibile aprire la tabella %1 dell'archivio (%2): %3")
                            .arg(t.name, native(path), db->error().text));
        const QVariant stamp = db->scalar(QStringLiteral("PRAGMA user_version"));
        if (!stamp.isValid())
            return fail(QStringLiteral("Impossibile leggere la tabella %1 dell'archivio (%2): %3")
                            .arg(t.name, native(path), db->error().text));
        if (stamp.toInt() != t.userVersion())
            return fail(QStringLiteral("La tabella %1 dell'archivio è della versione %2.%3, il programma usa la "
                                       "%4.%5: l'archivio va prima aggiornato.")
                            .arg(t.name)
                            .arg(stamp.toInt() >> 16)
                            .arg(stamp.toInt() & 0xffff)
                            .arg(t.major)
                            .arg(t.minor));
        files.push_back(std::move(db));
    }

    if (!m_connection.exec(QStringLiteral("SET datestyle TO ISO, YMD")) || !m_connection.exec(QStringLiteral("BEGIN")))
        return fail(m_connection.errorText());
    if (!ServerSchema::checkLayout(m_connection))
        return failRollingBack(m_connection.errorText());
    // No clerk may write while the archive comes in.
    QStringList all{ServerSchema::kVersionTable};
    for (const TableDef& t : tables)
        all << t.name;
    if (!m_connection.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(all.join(QStringLiteral(", ")))))
        return failRollingBack(m_connection.errorText());

    QStringList holding;
    for (const TableDef& t : tables) {
        if (t.name == QLatin1String("COMUNI"))
            continue;
        bool ok = false;
        const QVariant any =
            m_connection.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(t.name), {}, &ok);
        if (!ok)
            return failRollingBack(m_connection.errorText());
        if (any.toString() == QLatin1String("t"))
            holding << t.name;
    }
    if (!holding.isEmpty())
        return failRollingBack(QStringLiteral("Il database %1 contiene già dei dati (tabelle %2): un archivio si importa "
                                              "solo in un archivio appena creato con «zolctl server init». Nulla è "
                                              "stato modificato.")
                                   .arg(database, holding.join(QStringLiteral(", "))));
    if (!m_connection.exec(QStringLiteral("DELETE FROM COMUNI")))
        return failRollingBack(m_connection.errorText());

    for (size_t n = 0; n < files.size(); ++n) {
        const TableDef& t = tables.at(qsizetype(n));
        Connection& db = *files.at(n);
        QList<QVariantList> described;
        if (!m_connection.query(QStringLiteral("SELECT upper(column_name), data_type, character_maximum_length "
                                               "FROM information_schema.columns WHERE table_schema = "
                                               "current_schema() AND table_name = lower($1)"),
                                {t.name}, &described))
            return failRollingBack(m_connection.errorText());
        QHash<QString, ServerColumn> columns;
        for (const QVariantList& d : described)
            columns.insert(d.value(0).toString(), {d.value(1).toString(), d.value(2).toInt()});
        for (const ColumnDef& c : t.columns)
            if (!columns.contains(c.name))
                return failRollingBack(QStringLiteral("Nel database %1 la tabella %2 non ha la colonna %3: le tabelle "
                                                      "sono di un'altra versione del programma.")
                                           .arg(database, t.name, c.name));

        QList<Row> rows;
        QString error;
        const qsizetype problemsBefore = m_problems.size();
        if (!readTableFile(db, t, columns, &rows, &m_problems, &error))
            return failRollingBack(QStringLiteral("Impossibile leggere la tabella %1 dell'archivio: %2").arg(t.name, error));
        if (!m_problems.isEmpty()) {
            // The other tables are still checked, so that every value to correct is named at once.
            if (m_problems.size() > problemsBefore)
                say(QStringLiteral("Tabella %1: %2 valori non entrano nelle colonne del server")
                        .arg(t.name)
                        .arg(m_problems.size() - problemsBefore));
            continue;
        }

        // The counter of an AUTOINCREMENT key may stand above the largest key left (rows deleted):
        // a key handed out once is never handed out again, on the server either.
        qint64 counter = largestKey(t, rows);
        const QVariant seq =
            db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name});
        if (seq.isValid())
            counter = qMax(counter, seq.toLongLong());

        QList<QStringList> copy;
        copy.reserve(rows.size());
        QStringList names;
        for (const ColumnDef& c : t.columns)
            names << c.name;
        for (const Row& r : rows) {
            QStringList fields;
            fields.reserve(r.size());
            for (const QVariant& v : r)
                fields << (v.isNull() ? QString() : v.toString().isNull() ? QStringLiteral("") : v.toString());
            copy << fields;
        }
        say(QStringLiteral("Tabella %1: %2 righe").arg(t.name).arg(rows.size()));
        // COPY writes the identity columns as given, as INSERT does with OVERRIDING SYSTEM VALUE.
        if (!rows.isEmpty() && !m_connection.copyRows(t.name, names, copy))
            return failRollingBack(QStringLiteral("Impossibile copiare la tabella %1 nel database %2: %3")
                                       .arg(t.name, database, m_connection.errorText()));
        if (!m_connection.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, $4)"),
                               {t.name.toLower(), t.keyColumn.toLower(), QString::number(qMax<qint64>(counter, 1)),
                                counter > 0 ? QStringLiteral("true") : QStringLiteral("false")}))
            return failRollingBack(QStringLiteral("Impossibile impostare il contatore delle chiavi della tabella %1: %2")
                                       .arg(t.name, m_connection.errorText()));

        QList<QVariantList> back;
        if (!m_connection.query(selectAll(t), {}, &back))
            return failRollingBack(m_connection.errorText());
        const QString difference = firstDifference(t, rows, back, QStringLiteral("database %1").arg(database));
        if (!difference.isEmpty())
            return failRollingBack(difference + QStringLiteral(" Nulla è stato importato."));
        m_counts.append({t.name, int(rows.size())});
    }

    if (!m_problems.isEmpty()) {
        const qsizetype count = m_problems.size();
        if (count > kShownProblems) {
            m_problems = m_problems.mid(0, kShownProblems);
            m_problems << QStringLiteral("... e altri %1.").arg(count - kShownProblems);
        }
        return failRollingBack(QStringLiteral("%1 valori dell'archivio non entrano nelle colonne del server: nulla è "
                                              "stato importato nel database %2.")
                                   .arg(count)
                                   .arg(database));
    }
    if (!m_connection.exec(QStringLiteral("COMMIT")))
        return fail(QStringLiteral("Impossibile concludere l'importazione nel database %1: %2")
                        .arg(database, m_connection.errorText()));
    return true;
}

bool ServerTransfer::exportArchive(const QString& programFolder)
{
    m_error.clear();
    m_problems.clear();
    m_counts.clear();
    const QString database = m_connection.params().database();
    if (programFolder.trimmed().isEmpty())
        return fail(QStringLiteral("Manca il nome della cartella del programma."));
    const QString target = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return fail(QStringLiteral("%1 esiste già e non è una cartella.").arg(native(target)));
    if (targetInfo.isDir() &&
        !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail(QStringLiteral("La cartella %1 non è vuota: l'archivio del server si esporta solo in una cartella "
                                   "nuova o vuota.")
                        .arg(native(target)));

    const QString staging = stagingFolderFor(target);
    if (QFileInfo::exists(staging) || QFileInfo(staging).isSymLink()) {
        if (!QFileInfo(staging).isDir() || QFileInfo(staging).isSymLink() ||
            !QFileInfo::exists(staging + QLatin1Char('/') + kStagingMarker))
            return fail(QStringLiteral("La cartella %1 esiste già e non è stata lasciata da un'esportazione "
                                       "interrotta: spostarla o eliminarla.")
                            .arg(native(staging)));
        say(QStringLiteral("Eliminazione di %1, lasciata da un'esportazione interrotta").arg(native(staging)));
        if (!QDir(staging).removeRecursively())
            return fail(QStringLiteral("Impossibile eliminare la cartella %1.").arg(native(staging)));
    }

    // One snapshot of the server: clerks may go on working, the copy is of one moment.
    if (!m_connection.exec(QStringLiteral("SET datestyle TO ISO, YMD")) ||
        !m_connection.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return fail(m_connection.errorText());
    if (!ServerSchema::checkLayout(m_connection))
        return failRollingBack(m_connection.errorText());

    const auto abandon = [&](const QString& text) {
        QDir(staging).removeRecursively();
        return failRollingBack(text);
    };
    if (!QDir().mkpath(staging))
        return failRollingBack(QStringLiteral("Impossibile creare la cartella %1.").arg(native(staging)));
    {
        QFile marker(staging + QLatin1Char('/') + kStagingMarker);
        if (!marker.open(QIODevice::WriteOnly) ||
            marker.write("Esportazione dell'archivio del server in corso (zolctl server esporta).\n") < 0)
            return abandon(QStringLiteral("Impossibile scrivere nella cartella %1.").arg(native(staging)));
    }
    const QString built = staging + QStringLiteral("/zol");
    QString why;
    if (!Installer::createProgramFolder(built, &why))
        return abandon(why);
    const QString data = built + QStringLiteral("/dati/");

    for (const TableDef& t : Schema::tables()) {
        QList<QVariantList> rows;
        if (!m_connection.query(selectAll(t), {}, &rows))
            return abandon(QStringLiteral("Impossibile leggere la tabella %1 dal database %2: %3")
                               .arg(t.name, database, m_connection.errorText()));
        bool ok = false;
        const QVariant last = m_connection.scalar(
            QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, $2)::regclass)"),
            {t.name.toLower(), t.keyColumn.toLower()}, &ok);
        if (!ok)
            return abandon(QStringLiteral("Impossibile leggere il contatore delle chiavi della tabella %1: %2")
                               .arg(t.name, m_connection.errorText()));
        const qint64 counter = qMax(largestKey(t, rows), last.isNull() ? 0 : last.toLongLong());
        say(QStringLiteral("Tabella %1: %2 righe").arg(t.name).arg(rows.size()));

        const QString path = data + t.fileName();
        const auto fileFailed = [&](Connection& db) {
            return abandon(QStringLiteral("Impossibile scrivere la tabella %1 (%2): %3")
                               .arg(t.name, native(path), db.error().text));
        };
        Connection db;
        if (!db.open(path) || !db.exec(QStringLiteral("BEGIN")) ||
            !db.exec(QStringLiteral("DELETE FROM %1").arg(t.name)))
            return fileFailed(db);
        QStringList marks;
        for (int c = 0; c < t.columns.size(); ++c)
            marks << QStringLiteral("?");
        Statement insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(t.name, columnList(t), marks.join(QStringLiteral(", "))));
        if (!insert.isValid())
            return fileFailed(db);
        for (const QVariantList& r : std::as_const(rows)) {
            for (int c = 0; c < t.columns.size(); ++c) {
                const QVariant v = r.value(c);
                const ColumnType type = t.columns.at(c).type;
                if (v.isNull())
                    insert.bind(c + 1, QVariant());
                else if (type == ColumnType::Text || type == ColumnType::Date)
                    insert.bind(c + 1, v.toString());
                else
                    insert.bind(c + 1, v.toLongLong());
            }
            if (!insert.exec())
                return abandon(QStringLiteral("Impossibile scrivere la tabella %1 (%2): %3")
                                   .arg(t.name, native(path), insert.error().text));
            insert.reset();
        }
        // The next key of the program folder comes above every key the server has handed out.
        if (!db.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), QVariantList{t.name}) ||
            !db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                     QVariantList{t.name, counter}) ||
            !db.exec(QStringLiteral("COMMIT")))
            return fileFailed(db);

        QList<Row> back;
        QHash<QString, ServerColumn> columns;
        for (const ColumnDef& c : t.columns)
            columns.insert(c.name, layoutColumn(c));
        QStringList problems;
        if (!readTableFile(db, t, columns, &back, &problems, &why))
            return abandon(QStringLiteral("Impossibile rileggere la tabella %1 (%2): %3").arg(t.name, native(path), why));
        QString difference = firstDifference(t, rows, back, QStringLiteral("file %1").arg(native(path)));
        if (difference.isEmpty() && !problems.isEmpty())
            difference = problems.first();
        if (!difference.isEmpty())
            return abandon(difference + QStringLiteral(" L'esportazione è stata annullata."));
        m_counts.append({t.name, int(rows.size())});
    }
    m_connection.exec(QStringLiteral("COMMIT"));

    // Into place: the folder appears whole, in one rename.
    if (targetInfo.isDir())
        QDir().rmdir(target);
    if (!platform::renameFolder(built, target, &why)) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("Impossibile rinominare %1 in %2: %3.").arg(native(built), native(target), why));
    }
    QDir(staging).removeRecursively();
    return true;
}

} // namespace zol
