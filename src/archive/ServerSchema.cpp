/*
 * Builds the PostgreSQL statements that lay out the archive from Schema's table descriptions,
 * checks an existing database against the version stamps in ZOL_VERSIONI, and lays out a new
 * archive. declaredType and indexName feed createStatements, which createSchemaStatements calls
 * for each table, putting each table's stamp row right after its table and indexes. checkLayout
 * compares the stamp rows and the catalog's table list from existingTables with Schema. initialise
 * runs the whole statement list and the COPY of the municipality list inside one transaction, held
 * under an advisory lock.
 */
#include "archive/ServerSchema.h"

#include "archive/Installer.h"
#include "archive/ServerConnection.h"

namespace zol::ServerSchema {

// Created and queried without quotes, so the server stores the name folded to lower case while
// statements may spell it in capitals.
const QString kVersionTable = QStringLiteral("ZOL_VERSIONI");

namespace {

// Any number will do, as long as it is the same for every program that lays out an archive:
// two "server init" on one database at once wait for each other instead of both finding it empty.
constexpr qint64 kInitLock = 0x5a4f4c0001; // "ZOL", 1

// Writes text into *error only when the caller passed one, and always returns false, so each
// failure path in this namespace is a single return.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// The AutoInc case is both the identity column and the primary key. GENERATED ALWAYS makes the
// server reject a plain INSERT that gives the key; COPY is used where keys must be kept.
QString declaredType(const ColumnDef& column)
{
    switch (column.type) {
    case ColumnType::AutoInc:
        return QStringLiteral("INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    // A Text column of width 40, for example, is declared VARCHAR(40) COLLATE "C".
    case ColumnType::Text:
        // Texts compare and sort by their characters' numbers, as on the embedded archive,
        // whatever the language the database was made with.
        return QStringLiteral("VARCHAR(%1) COLLATE \"C\"").arg(column.width);
    }
    // Reached only for a value outside the listed enumerators, giving an empty declaration.
    return {};
}

QString indexName(const TableDef& table, const IndexDef& index)
{
    return table.name + QLatin1Char('_') + index.name;
}

// Returns the CREATE TABLE statement first, then one CREATE INDEX per index, in the order Schema
// lists them.
QStringList createStatements(const TableDef& table)
{
    QStringList cols;
    for (const ColumnDef& c : table.columns)
        cols << c.name + QLatin1Char(' ') + declaredType(c);
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, cols.join(QStringLiteral(", ")));
    for (const IndexDef& i : table.indexes) {
        // The embedded engine's index keeps its entries in the order "ORDER BY column" gives there:
        // missing values first, and entries of one value by the row's key. The server's index gets
        // the same order, so that it hands out the rows of a filing already sorted by request, as
        // the program's statements ask (the server would otherwise sort them every time).
        QStringList columns = i.columns;
        // A non-unique index gets the key column appended as the last tiebreaker, unless it
        // already lists it. For example, an index on (DATA) of a table keyed by ID becomes (DATA
        // NULLS FIRST, ID NULLS FIRST).
        if (!i.unique && !table.keyColumn.isEmpty() && !columns.contains(table.keyColumn))
            columns << table.keyColumn;
        // Every column, the appended key included, puts NULLs first, as the embedded engine does
        // when it sorts NULL lowest.
        for (QString& c : columns)
            c += QStringLiteral(" NULLS FIRST");
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), indexName(table, i), table.name,
                        columns.join(QStringLiteral(", ")));
    }
    return out;
}

// The version table comes first and each table's stamp row follows that table's CREATE statements.
// initialise reports progress from statements that begin with "CREATE TABLE", so that prefix must
// stay as written.
QStringList createSchemaStatements()
{
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (TABELLA VARCHAR(30) PRIMARY KEY, MAJOR INTEGER NOT NULL, "
                          "MINOR INTEGER NOT NULL)")
               .arg(kVersionTable);
    for (const TableDef& t : Schema::tables()) {
        out << createStatements(t);
        out << QStringLiteral("INSERT INTO %1 (TABELLA, MAJOR, MINOR) VALUES ('%2', %3, %4)")
                   .arg(kVersionTable, t.name)
                   .arg(t.major)
                   .arg(t.minor);
    }
    return out;
}

// Lists the tables of every schema that is not a system schema. Tables of the current schema
// appear by their bare name and others as schema.table, so a table anywhere in the database
// counts. The backslash keeps '_' literal in LIKE, so only schemas that begin with pg_ are
// skipped.
bool existingTables(ServerConnection& connection, QStringList* tables)
{
    QList<QVariantList> rows;
    if (!connection.query(QStringLiteral("SELECT CASE WHEN table_schema = current_schema() THEN table_name "
                                         "ELSE table_schema || '.' || table_name END "
                                         "FROM information_schema.tables "
                                         "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
                                         "AND table_schema NOT LIKE 'pg\\_%' ORDER BY 1"),
                          {}, &rows))
        return false;
    // Cleared only after the query succeeded, so on a failure *tables keeps what it held.
    tables->clear();
    for (const QVariantList& r : rows)
        tables->append(r.value(0).toString());
    return true;
}

// Reads every stamp row first. A missing version table (SQLSTATE 42P01, undefined table) becomes
// NotAnArchive, and any other failure keeps the failure that query itself recorded.
bool checkLayout(ServerConnection& connection)
{
    const QString database = connection.params().database();
    QList<QVariantList> rows;
    if (!connection.query(QStringLiteral("SELECT TABELLA, MAJOR, MINOR FROM %1").arg(kVersionTable), {}, &rows)) {
        if (connection.sqlState() == QLatin1String("42P01"))
            connection.setFailure(ServerFailure::NotAnArchive,
                                  QStringLiteral("Il database %1 non contiene l'archivio del programma (manca la "
                                                 "tabella %2): va preparato con «zolctl server init».")
                                      .arg(database, kVersionTable));
        return false;
    }
    QStringList tables;
    if (!existingTables(connection, &tables))
        return false;
    for (const TableDef& t : Schema::tables()) {
        const QVariantList* stamp = nullptr;
        // Stamp names are matched without regard to case; if several rows match, the last one is
        // used.
        for (const QVariantList& r : rows)
            if (r.value(0).toString().compare(t.name, Qt::CaseInsensitive) == 0)
                stamp = &r;
        // The catalog holds unquoted names folded to lower case, hence toLower. A table must have
        // both a stamp row and an actual table, or the layout counts as another version.
        if (!stamp || !tables.contains(t.name.toLower())) {
            connection.setFailure(ServerFailure::OtherVersion,
                                  QStringLiteral("Nel database %1 manca la tabella %2: le tabelle sono di un'altra "
                                                 "versione del programma.")
                                      .arg(database, t.name));
            return false;
        }
        const int major = stamp->value(1).toInt();
        const int minor = stamp->value(2).toInt();
        if (major != t.major || minor != t.minor) {
            connection.setFailure(ServerFailure::OtherVersion,
                                  QStringLiteral("La tabella %1 del database %2 è della versione %3.%4, il programma "
                                                 "usa la %5.%6: le tabelle sono di un'altra versione del programma.")
                                      .arg(t.name, database)
                                      .arg(major)
                                      .arg(minor)
                                      .arg(t.major)
                                      .arg(t.minor));
            return false;
        }
    }
    return true;
}

// Runs BEGIN, the advisory lock, the emptiness check, every CREATE and stamp INSERT, the COPY into
// COMUNI and COMMIT, in that order. Every failure after BEGIN goes through failWith, which issues
// ROLLBACK first. step, when set, receives one line per table and one for COMUNI.
bool initialise(ServerConnection& connection, QString* error, int* municipalities, const StepFunction& step)
{
    const QString database = connection.params().database();
    const auto say = [&](const QString& s) {
        if (step)
            step(s);
    };
    const auto failWith = [&](const QString& text) {
        connection.exec(QStringLiteral("ROLLBACK"));
        return fail(error, text);
    };
    if (!connection.exec(QStringLiteral("BEGIN")))
        return fail(error, connection.errorText());
    // pg_advisory_xact_lock is held until the transaction ends. A second init running at the same
    // time blocks here, then finds the tables the first one committed and is refused.
    if (!connection.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kInitLock)))
        return failWith(connection.errorText());

    QStringList tables;
    if (!existingTables(connection, &tables))
        return failWith(connection.errorText());
    if (!tables.isEmpty()) {
        // The message names at most ten tables: with 14 tables it shows the first ten followed by
        // ", ...".
        const QStringList shown = tables.mid(0, 10);
        return failWith(QStringLiteral("Il database %1 contiene già %2 tabelle (%3%4): l'archivio si crea solo in un "
                                       "database vuoto. Nulla è stato modificato.")
                            .arg(database)
                            .arg(tables.size())
                            .arg(shown.join(QStringLiteral(", ")),
                                 tables.size() > shown.size() ? QStringLiteral(", ...") : QString()));
    }

    for (const QString& sql : createSchemaStatements()) {
        // section(' ', 2, 2) of "CREATE TABLE NAME (...)" is the third word, the table's name.
        // CREATE INDEX and INSERT statements are not reported.
        if (sql.startsWith(QLatin1String("CREATE TABLE")))
            say(QStringLiteral("Tabella %1").arg(sql.section(QLatin1Char(' '), 2, 2)));
        if (!connection.exec(sql))
            return failWith(QStringLiteral("Impossibile creare l'archivio nel database %1: %2")
                                .arg(database, connection.errorText()));
    }

    QList<QStringList> rows;
    // The first four ';' fields of each line go to CODICE, NOME, PROV and CAP. Lines with fewer
    // fields are skipped without notice, and any extra fields are dropped.
    for (const QString& line : Installer::municipalityLines()) {
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() >= 4)
            rows.append(f.mid(0, 4));
    }
    if (rows.isEmpty())
        return failWith(QStringLiteral("L'elenco dei comuni del programma è vuoto o illeggibile."));
    say(QStringLiteral("Tabella COMUNI: %1 comuni").arg(rows.size()));
    if (!connection.copyRows(QStringLiteral("COMUNI"),
                             {QStringLiteral("CODICE"), QStringLiteral("NOME"), QStringLiteral("PROV"),
                              QStringLiteral("CAP")},
                             rows))
        return failWith(QStringLiteral("Impossibile caricare i comuni nel database %1: %2")
                            .arg(database, connection.errorText()));
    // COMMIT ends the transaction block whether or not it succeeds, so no ROLLBACK follows here.
    if (!connection.exec(QStringLiteral("COMMIT")))
        return fail(error, QStringLiteral("Impossibile creare l'archivio nel database %1: %2")
                               .arg(database, connection.errorText()));
    // The count is of the rows parsed, all of which the COPY loaded once COMMIT succeeded.
    if (municipalities)
        *municipalities = int(rows.size());
    return true;
}

} // namespace zol::ServerSchema
