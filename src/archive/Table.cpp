/*
 * Implements Table, a Dataset view that reads one archive table's columns and rows and writes rows
 * back, either to the embedded database or over a server connection, depending on
 * m_dm->db().isServer(). open() reads only the column layout, through readColumns and
 * setStoredFields; the rows are read later, through readPendingRows and readRows. Each row holds
 * the stored values, then empty slots for the derived lookup columns, then the row's rowid or key
 * as its last slot. A detail view rereads its rows through masterMoved whenever its master's
 * current key changes. Inserts and updates go through writeLinking, which holds every newly named
 * registry entry in the same transaction; updates and deletes go through guardedWrite, which
 * writes only where the row still holds the values that were read.
 */
#include "archive/Table.h"

#include "archive/ArchiveLocks.h"
#include "archive/Tdm.h"

#include <QDate>
#include <QRegularExpression>

namespace zol {
namespace {

// Maps a declared column type to a Field. A key column becomes AutoInc whatever its declaration;
// otherwise the upper-cased declaration is matched by prefix, so "INTEGER" gives Integer and
// "DATETIME" gives Date. Anything else is Text, with its width taken from the first "(n)":
// "VARCHAR(40)" gives 40, "TEXT" gives 0.
Dataset::Field fieldFromDeclaration(const QString& name, const QString& declared, bool isKey)
{
    Dataset::Field f;
    f.name = name;
    const QString t = declared.toUpper();
    static const QRegularExpression width(QStringLiteral("\\((\\d+)\\)"));
    if (isKey)
        f.type = ColumnType::AutoInc;
    else if (t.startsWith(QLatin1String("SMALLINT")))
        f.type = ColumnType::SmallInt;
    else if (t.startsWith(QLatin1String("INT")))
        f.type = ColumnType::Integer;
    else if (t.startsWith(QLatin1String("DATE")))
        f.type = ColumnType::Date;
    else {
        f.type = ColumnType::Text;
        const auto m = width.match(t);
        f.width = m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    return f;
}

// Wraps a name in double quotes, so the embedded database takes it as an identifier exactly as
// written.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

Table::Table(Tdm* dm, const QString& viewName, const QString& tableName, QObject* parent)
    : Dataset(viewName, parent), m_dm(dm), m_table(tableName)
{
}

void Table::setTableName(const QString& table)
{
    // An open view is closed first, so the columns and rows of the old table do not outlive the
    // switch.
    if (isActive())
        close();
    m_table = table.toUpper();
}

void Table::setMaster(Table* master, const QString& masterField, const QString& detailField)
{
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    master->addDetail(this);
    // Every change of the master's current row reaches masterMoved, which rereads this view's rows
    // only when the master key has changed.
    connect(master, &Dataset::currentChanged, this, &Table::masterMoved);
}

bool Table::onServer() const
{
    return m_dm->db().isServer();
}

QString Table::qualified() const
{
    // On the server the tables are in the connection's schema, under the names they were made
    // with (no quotes: the server keeps them in small letters, and so finds them).
    if (onServer())
        return m_table;
    // On the embedded archive each table sits in a database of its own name, so DENUNCE is
    // addressed as "DENUNCE"."DENUNCE".
    return quoted(m_table) + QLatin1Char('.') + quoted(m_table);
}

QString Table::column(const QString& name) const
{
    // Names are quoted only on the embedded database; on the server they stay bare, so the server
    // folds them to small letters as it does the table names.
    return onServer() ? name : quoted(name);
}

QString Table::rowKey() const
{
    // The server has no row numbers of its own: the table's key serves, which is what the
    // embedded tables' rowid is too (an INTEGER PRIMARY KEY).
    if (onServer()) {
        const TableDef* def = Schema::table(m_table);
        return def ? def->keyColumn : QString();
    }
    return QStringLiteral("rowid");
}

bool Table::readColumns()
{
    QList<Field> fields;
    if (onServer()) {
        // The columns as the server has them, as the embedded tables' own description gives them.
        Statement s = m_dm->db().prepare(QStringLiteral(
            "SELECT upper(column_name), data_type, character_maximum_length, is_identity "
            "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
            "ORDER BY ordinal_position"));
        // The server keeps table names in small letters, while m_table is upper-cased.
        s.bind(1, m_table.toLower());
        while (s.step()) {
            const QString type = s.value(1).toString();
            // Server types are turned into the declarations the embedded tables use, so
            // fieldFromDeclaration serves both: "smallint" and "date" map as such, any other type
            // containing "int" (such as "bigint") becomes INTEGER, and everything else becomes
            // VARCHAR of its maximum length, where a missing length gives width 0.
            QString declared = type == QLatin1String("smallint")  ? QStringLiteral("SMALLINT")
                               : type == QLatin1String("date")    ? QStringLiteral("DATE")
                               : type.contains(QLatin1String("int")) ? QStringLiteral("INTEGER")
                                                                    : QStringLiteral("VARCHAR(%1)").arg(s.value(2).toInt());
            // An identity column is the table's key, so it becomes AutoInc.
            fields << fieldFromDeclaration(s.value(0).toString(), declared, s.value(3).toString() == QLatin1String("YES"));
        }
        // An empty list means no such table in the current schema, which is reported like a table
        // that is not open.
        if (s.error().isError() || fields.isEmpty()) {
            setError(QStringLiteral("La tabella %1 non è aperta.").arg(fileName()));
            return false;
        }
        return setStoredFields(fields);
    }
    Statement s = m_dm->db().prepare(QStringLiteral("PRAGMA %1.table_info(%1)").arg(quoted(m_table)));
    while (s.isValid() && s.step()) {
        const QString name = s.value(1).toString();
        const QString declared = s.value(2).toString();
        // A pk of 1 together with an INTEGER declaration marks the column that aliases rowid,
        // which the database numbers itself on insert.
        const bool rowidAlias = s.value(5).toInt() == 1 && declared.toUpper().startsWith(QLatin1String("INTEGER"));
        fields << fieldFromDeclaration(name, declared, rowidAlias);
    }
    if (!s.isValid() || s.error().isError() || fields.isEmpty()) {
        setError(QStringLiteral("La tabella %1 non è aperta.").arg(fileName()));
        return false;
    }
    return setStoredFields(fields);
}

bool Table::setStoredFields(QList<Field> fields)
{
    // The lookups are appended after the stored columns as derived fields, so no field from
    // m_storedCount on is ever read from or written to the store. For example, 12 stored columns
    // and 3 lookups give fields 0 to 14, with 12 to 14 derived.
    m_storedCount = int(fields.size());
    for (const Lookup& l : m_lookups) {
        Field f;
        f.name = l.name;
        f.type = l.type;
        f.width = l.width;
        f.derived = true;
        fields << f;
    }
    setFields(fields);
    return true;
}

// Brings a stored value into the form the rows hold, so values compared later in compareStored
// match. NULL gives an invalid QVariant; a date keeps only its first ten characters read as ISO,
// so "2008-01-01 10:30:00" gives 1 January 2008 and an unreadable one gives null; text gives a
// string; every other type gives a qlonglong.
QVariant Table::fromStore(const Field& f, const QVariant& v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (f.type) {
    case ColumnType::Date: {
        const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColumnType::Text:
        return v.toString();
    default:
        return v.toLongLong();
    }
}

bool Table::readRows(QList<Row>& rows)
{
    QStringList cols;
    for (int i = 0; i < m_storedCount; ++i)
        cols << column(m_fields.at(i).name);
    // The row key is selected after the stored columns, so it arrives as s.value(m_storedCount)
    // and goes into the row's last slot.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(cols.join(QLatin1Char(',')), rowKey(), qualified());
    const QVariant key = masterKey();
    if (m_master)
        sql += QStringLiteral(" WHERE %1 = :key").arg(column(m_detailField));
    const TableDef* def = Schema::table(m_table);
    // The schema's order is used where the table has one, otherwise the order of row keys.
    sql += QStringLiteral(" ORDER BY ") + (def ? def->orderBy : rowKey());
    Statement s = m_dm->db().prepare(sql);
    if (!s.isValid()) {
        setError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(fileName(), m_dm->db().error().text));
        m_serverLost = m_dm->db().error().serverLost;
        return false;
    }
    if (m_master)
        s.bind(QStringLiteral(":key"), key);
    // Remembered so masterMoved can tell whether the master key has changed since this read.
    m_loadedKey = key;
    while (s.step()) {
        // Each row has one slot per field plus one more. The derived slots stay empty here,
        // because derivedValue computes them, and the last slot holds the rowid or key.
        Row r(m_fields.size() + 1);
        for (int i = 0; i < m_storedCount; ++i)
            r[i] = fromStore(m_fields.at(i), s.value(i));
        r[m_fields.size()] = s.value(m_storedCount);
        rows.append(r);
    }
    if (s.error().isError()) {
        setError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(fileName(), s.error().text));
        m_serverLost = m_dm->db().error().serverLost;
        return false;
    }
    return true;
}

bool Table::open()
{
    if (isActive())
        close();
    // Only a table that the data module reports as open can be read; otherwise the view stays
    // closed with an error.
    if (!m_dm->isTableOpen(m_table)) {
        setError(QStringLiteral("La tabella %1 non è aperta.").arg(fileName()));
        return false;
    }
    if (!readColumns())
        return false;
    // The rows are read when first looked at: opening the archive does not read every table.
    setState(State::Browse);
    deferRows();
    return true;
}

void Table::readPendingRows()
{
    QList<Row> rows;
    if (!readRows(rows))
        rows.clear(); // the reason stays in errorString(); damage is offered for repair
    m_rows = inSortOrder(std::move(rows));
    // An empty result leaves no current row (-1), with both the beginning and the end reached.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_bof = m_rows.isEmpty();
}

bool Table::refresh()
{
    if (!isActive())
        return false;
    if (rowsPending())
        return true; // read fresh when first looked at
    // A row being edited is saved first; one that cannot be saved keeps the rows as they are.
    if (isEditing() && !post()) {
        reportRefusedPost();
        return false;
    }
    // The current row is remembered by its rowid, so the cursor can return to it after the reread.
    // For example, a current row with rowid 57 that is now found at index 3 gives current 3; if
    // that row was deleted meanwhile, the cursor goes to the first row.
    const QVariant rowid = m_current >= 0 ? m_rows.at(m_current).value(m_fields.size()) : QVariant();
    QList<Row> rows;
    // A failed read keeps the rows already held, with the reason in errorString().
    if (!readRows(rows))
        return false;
    int current = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(m_fields.size()) == rowid)
            current = i;
    setRows(rows, current);
    return true;
}

void Table::close()
{
    Dataset::close();
    // Fields are cleared so that the next open() reads the columns afresh, for instance after
    // setTableName.
    m_fields.clear();
}

QVariant Table::masterKey() const
{
    // The key is null when the master is closed, is inserting a row that has no key yet, or has no
    // current row.
    if (!m_master || !m_master->isActive() || m_master->state() == State::Insert || m_master->recNo() < 0)
        return {};
    return m_master->value(m_masterField);
}

void Table::masterMoved()
{
    // Saving the master row, or moving onto the row already shown, changes nothing here; rows
    // not read yet are read for the master's row of that moment.
    if (!isActive() || rowsPending())
        return;
    const QVariant key = masterKey();
    if (key.isNull() == m_loadedKey.isNull() && key == m_loadedKey)
        return;
    // The master saves its details' rows before it moves; a move it could not stop (its own
    // reload) still never drops a row being edited here: this view then keeps its rows.
    if (isEditing() && !post()) {
        reportRefusedPost();
        return;
    }
    // refresh rereads the rows for the new key. The old rows carried the old key, so the
    // previously current row is not among them and the cursor goes to the first row.
    refresh();
}

QVariant Table::rowValue(const QVariantList& row, const QString& column) const
{
    const int i = fieldIndex(column);
    // Only stored columns are answered; a lookup's name, or an unknown name, gives an invalid
    // value, so a lookup cannot read another lookup's result.
    return i >= 0 && i < m_storedCount ? row.value(i) : QVariant();
}

void Table::initNewRow(Row& row)
{
    // The rowid slot, matching the last slot of rows read by readRows.
    row.append(QVariant()); // the rowid, known after the insert
    if (m_master) {
        const int f = fieldIndex(m_detailField);
        // The link column is filled from the master's current row, so the new row belongs among
        // the rows this view shows; without a master row it stays empty.
        if (f >= 0 && m_master->isActive() && m_master->recNo() >= 0)
            row[f] = m_master->value(m_masterField);
    }
}

QString Table::heldRowDescription(const QVariant& key) const
{
    if (!isActive() || rowsPending())
        return {};
    // The key is matched against the last slot of each held row.
    for (const Row& row : m_rows)
        if (row.value(m_fields.size()) == key)
            return recordDescription(row);
    return {};
}

bool Table::writeLinking(const Row* before, const Row& row, const std::function<bool()>& write)
{
    QList<QPair<RegistryReference, qlonglong>> links;
    for (const RegistryReference& ref : registryReferencesOf(m_table)) {
        const int f = fieldIndex(ref.column);
        // Only stored columns can name a registry entry; a reference to a derived or absent column
        // is skipped.
        if (f < 0 || f >= m_storedCount)
            continue;
        // An id of 0 is taken as naming no entry.
        const qlonglong id = referencedEntry(row.value(f));
        // A row that keeps the entry it named makes no new link: an old archive's request that
        // names a lost applicant can still be saved.
        if (id != 0 && (!before || referencedEntry(before->value(f)) != id))
            links.append({ref, id});
    }
    if (links.isEmpty())
        return write();
    Connection& db = m_dm->db();
    // If a transaction is already open, a savepoint is used instead, so a failure here undoes only
    // this row's write and leaves the caller's transaction running.
    const bool own = !db.inTransaction();
    QString why;
    if (own ? !startWriteTransaction(*m_dm, &why) : !db.exec(QStringLiteral("SAVEPOINT zol_link"))) {
        setError(QStringLiteral("Salvataggio in %1 non riuscito: %2").arg(fileName(), own ? why : db.error().text));
        m_serverLost = m_dm->db().error().serverLost;
        return false;
    }
    // The row is written first: on the embedded archive the write takes the lock that a
    // deletion needs before it counts the links, so the entry found here stays.
    bool ok = write();
    // Every link is checked after the write, and the first failure ends the loop.
    for (int i = 0; ok && i < links.size(); ++i) {
        const RegistryReference& ref = links.at(i).first;
        const qlonglong id = links.at(i).second;
        bool exists = false;
        // holdRegistryEntry either fails, with the database error in why, or reports in exists
        // whether the entry is still there.
        if (!holdRegistryEntry(*m_dm, ref, id, &exists, &why)) {
            setError(QStringLiteral("Salvataggio in %1 non riuscito: %2").arg(fileName(), why));
            m_serverLost = m_dm->db().error().serverLost;
            ok = false;
        } else if (!exists) {
            Table* registry = m_dm->view(ref.registry);
            // The entry is described from the rows the registry view holds in memory where
            // possible, otherwise as "(K = 42)", with K the registry's key column.
            QString entry = registry ? registry->heldRowDescription(id) : QString();
            if (entry.isEmpty())
                entry = QStringLiteral("(%1 = %2)").arg(ref.registryKey).arg(id);
            setError(registryEntryGoneText(m_table, entry));
            ok = false;
        }
    }
    if (own) {
        if (ok && !db.exec(QStringLiteral("COMMIT"))) {
            setError(QStringLiteral("Salvataggio in %1 non riuscito: %2").arg(fileName(), db.error().text));
            m_serverLost = m_dm->db().error().serverLost;
            ok = false;
        }
        // A failed COMMIT may leave the transaction open, so it is rolled back here too.
        if (!ok && db.inTransaction())
            db.exec(QStringLiteral("ROLLBACK"));
    } else {
        if (!ok)
            db.exec(QStringLiteral("ROLLBACK TO zol_link"));
        // ROLLBACK TO keeps the savepoint on the stack, so it is released in both cases, leaving
        // the outer transaction as the caller had it.
        db.exec(QStringLiteral("RELEASE zol_link"));
    }
    return ok;
}

bool Table::insertRow(Row& row)
{
    // The insert works on a copy, so a refused or failed insert leaves the caller's row without a
    // rowid or key; the copy is taken back only on success.
    Row written = row;
    if (!writeLinking(nullptr, row, [&] { return insertNewRow(written); }))
        return false;
    row = written;
    return true;
}

bool Table::insertNewRow(Row& row)
{
    const TableDef* def = Schema::table(m_table);
    QStringList cols, marks;
    QVariantList values;
    int keyField = -1;
    for (int i = 0; i < m_storedCount; ++i) {
        const Field& f = m_fields.at(i);
        // The key column is never written: AutoInc columns are numbered by the database, and a
        // plain key column is set from the rowid below.
        if (f.type == ColumnType::AutoInc || (def && f.name.compare(def->keyColumn, Qt::CaseInsensitive) == 0)) {
            keyField = i;
            continue;
        }
        // NULL values are left out so each column's default applies; a row whose values are all
        // null gives INSERT ... DEFAULT VALUES.
        if (row.value(i).isNull())
            continue;
        cols << column(f.name);
        marks << QStringLiteral("?");
        values << row.value(i);
    }
    Connection& db = m_dm->db();
    const QString sql = cols.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(qualified())
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(qualified(), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // Tables of an older layout have a plain id column: it takes the new row's number in a
    // second statement, which stands or falls with the insert.
    const bool plainKey = keyField >= 0 && m_fields.at(keyField).type != ColumnType::AutoInc;
    // After the savepoint, any failure rolls it back and releases it, so a row whose key could not
    // be set is not kept.
    const auto failed = [&](const QString& why) {
        setError(QStringLiteral("Salvataggio in %1 non riuscito: %2").arg(fileName(), why));
        m_serverLost = m_dm->db().error().serverLost;
        if (plainKey) {
            db.exec(QStringLiteral("ROLLBACK TO zol_insert"));
            db.exec(QStringLiteral("RELEASE zol_insert"));
        }
        return false;
    };
    if (plainKey && !db.exec(QStringLiteral("SAVEPOINT zol_insert"))) {
        setError(QStringLiteral("Salvataggio in %1 non riuscito: %2").arg(fileName(), db.error().text));
        m_serverLost = m_dm->db().error().serverLost;
        return false;
    }
    qint64 rowid = 0;
    if (onServer()) {
        // The server gives the new row's key back with the insert.
        Statement s = db.prepare(sql + QStringLiteral(" RETURNING ") + rowKey());
        s.bindAll(values);
        if (!s.step())
            return failed(s.error().isError() ? s.error().text
                                              : QStringLiteral("la nuova riga non ha ricevuto il suo numero"));
        rowid = s.value(0).toLongLong();
    } else {
        if (!db.exec(sql, values))
            return failed(db.error().text);
        rowid = db.lastInsertRowid();
    }
    if (plainKey) {
        // The plain key takes the row's own rowid: a row inserted as rowid 120 gets 120 in its key
        // column, so key and rowid agree as they do in AutoInc tables.
        if (!db.exec(QStringLiteral("UPDATE %1 SET %2 = rowid WHERE rowid = ?")
                         .arg(qualified(), quoted(m_fields.at(keyField).name)),
                     QVariantList{rowid}))
            return failed(db.error().text);
        // Exactly one row must have changed; any other count means the new row was not found by
        // its rowid.
        if (db.changes() != 1)
            return failed(QStringLiteral("la nuova riga non ha ricevuto il suo numero"));
        if (!db.exec(QStringLiteral("RELEASE zol_insert")))
            return failed(db.error().text);
    }
    // The row's last slot gets its rowid, and the key column its number.
    row[m_fields.size()] = rowid;
    if (keyField >= 0)
        row[keyField] = rowid;
    return true;
}

QString Table::sameAs(const QString& col) const
{
    // NULL equals NULL here, as it must when a value was missing when read.
    return col + (onServer() ? QStringLiteral(" IS NOT DISTINCT FROM ?") : QStringLiteral(" IS ?"));
}

QString Table::recordDescription(const Row& row) const
{
    const auto v = [&](const char* c) { return rowValue(row, QLatin1String(c)).toString().trimmed(); };
    const auto joined = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    };
    QString what;
    // Only these tables give words for a row; for any other table, what stays empty.
    if (m_table == QLatin1String("DENUNCE"))
        what = v("DESCRIZIONE");
    else if (m_table == QLatin1String("RICHIESTE"))
        what = joined({QStringLiteral("richiesta"), v("NUMERO_PROTOCOLLO").isEmpty()
                                                         ? QString()
                                                         : QStringLiteral("protocollo ") + v("NUMERO_PROTOCOLLO")});
    else if (m_table == QLatin1String("RICHIEDENTI"))
        what = joined({v("PERS_COGNOME"), v("PERS_NOME"), v("AZ_DENOMINAZIONE"), v("PERS_CF")});
    else if (m_table == QLatin1String("PROFESSIONISTI"))
        what = joined({v("COGNOME"), v("NOME"), v("CODICE_FISCALE")});
    else if (m_table == QLatin1String("IMPRESE"))
        what = joined({v("DENOMINAZIONE"), v("PARTITA_IVA")});
    else if (m_table == QLatin1String("COMUNI"))
        what = v("NOME");
    const QString key = row.value(m_fields.size()).toString();
    const TableDef* def = Schema::table(m_table);
    const QString keyName = def ? def->keyColumn : QStringLiteral("riga");
    // For example, a RICHIESTE row with protocol 12 and key 7 reads "richiesta protocollo 12 (K =
    // 7)", where K is the schema's key column, or "riga" without a schema entry; a row with no
    // words reads "K = 7".
    return what.isEmpty() ? QStringLiteral("%1 = %2").arg(keyName, key)
                          : QStringLiteral("%1 (%2 = %3)").arg(what, keyName, key);
}

Table::Stored Table::compareStored(const Row& asRead, QVariantList* raw)
{
    // The row as it stands now, compared with the row as it was read, value by value as the
    // program reads them (a stored date with a time, or a number kept as text by an old
    // archive, reads the same as it did).
    QStringList cols;
    for (int i = 0; i < m_storedCount; ++i)
        cols << column(m_fields.at(i).name);
    Statement s = m_dm->db().prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(QLatin1Char(',')), qualified(), rowKey()));
    s.bind(1, asRead.value(m_fields.size()));
    if (!s.isValid())
        return Stored::Failed;
    // No row means Gone; a stepping error means Failed.
    if (!s.step())
        return s.error().isError() ? Stored::Failed : Stored::Gone;
    Stored result = Stored::Same;
    for (int i = 0; i < m_storedCount; ++i) {
        const QVariant now = fromStore(m_fields.at(i), s.value(i));
        const QVariant then = asRead.value(i);
        // Values differ when only one of them is null, or when both are set and unequal. They are
        // compared in their fromStore forms, so a stored "2008-01-01 10:30:00" and a read 1
        // January 2008 count as the same.
        if (now.isNull() != then.isNull() || (!now.isNull() && now != then))
            result = Stored::Changed;
        // raw collects the stored values exactly as the database returned them, for guardedWrite's
        // second attempt.
        raw->append(s.value(i));
    }
    return result;
}

bool Table::guardedWrite(const QString& statement, QVariantList values, const Row& asRead, const QString& failure)
{
    // Written only where the row still holds every value as it was read: another clerk's
    // change since then is never overwritten silently.
    Connection& db = m_dm->db();
    // run binds the statement's own values first, then the rowid, then one guard value per stored
    // column, matching the order of the placeholders. It returns the number of rows changed, or -1
    // after reporting an error.
    const auto run = [&](const QVariantList& guardValues) {
        QStringList guard{rowKey() + QStringLiteral(" = ?")};
        QVariantList all = values;
        all << asRead.value(m_fields.size());
        for (int i = 0; i < m_storedCount; ++i) {
            guard << sameAs(column(m_fields.at(i).name));
            all << guardValues.value(i);
        }
        if (!db.exec(statement + QStringLiteral(" WHERE ") + guard.join(QStringLiteral(" AND ")), all)) {
            setError(failure.arg(fileName(), db.error().text));
            m_serverLost = m_dm->db().error().serverLost;
            return -1;
        }
        return db.changes();
    };
    int n = run(asRead.mid(0, m_storedCount));
    // A positive count is success and -1 an error already reported; only 0, meaning no row
    // matched, needs a closer look.
    if (n != 0)
        return n > 0;
    QVariantList raw;
    switch (compareStored(asRead, &raw)) {
    case Stored::Failed:
        setError(failure.arg(fileName(), db.error().text));
        m_serverLost = m_dm->db().error().serverLost;
        return false;
    case Stored::Gone:
    case Stored::Changed:
        setConflict(conflictMessage(m_table, recordDescription(asRead)));
        return false;
    case Stored::Same:
        break;
    }
    // The stored values differ from what was read only in their form: guarded by them as stored.
    n = run(raw);
    // A second miss means the row changed between the comparison and this write.
    if (n == 0)
        setConflict(conflictMessage(m_table, recordDescription(asRead)));
    return n > 0;
}

bool Table::updateRow(const Row& before, Row& after)
{
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < m_storedCount; ++i) {
        // AutoInc keys are never set by an update.
        if (m_fields.at(i).type == ColumnType::AutoInc)
            continue;
        if (before.value(i) == after.value(i) && before.value(i).isNull() == after.value(i).isNull())
            continue;
        sets << column(m_fields.at(i).name) + QStringLiteral(" = ?");
        values << after.value(i);
    }
    // With nothing changed, the row counts as saved without touching the database, and no conflict
    // is looked for.
    if (sets.isEmpty())
        return true;
    // before is passed so only entries the update newly names are held; the guarded update runs
    // inside writeLinking's transaction or savepoint.
    return writeLinking(&before, after, [&] {
        return guardedWrite(QStringLiteral("UPDATE %1 SET %2").arg(qualified(), sets.join(QLatin1Char(','))), values,
                            before, QStringLiteral("Salvataggio in %1 non riuscito: %2"));
    });
}

bool Table::deleteRow(const Row& row)
{
    // A delete is guarded like an update but checks no registry links.
    return guardedWrite(QStringLiteral("DELETE FROM %1").arg(qualified()), {}, row,
                        QStringLiteral("Eliminazione da %1 non riuscita: %2"));
}

void Table::beginBulkRead()
{
    // Brackets a read of many rows with holdLookups(true); endBulkRead undoes it with
    // holdLookups(false), so the two calls go in pairs.
    m_dm->holdLookups(true);
}

void Table::endBulkRead()
{
    m_dm->holdLookups(false);
}

QVariant Table::derivedValue(const Row& row, int field) const
{
    // Derived fields follow the stored ones, so field minus m_storedCount indexes m_lookups: with
    // 12 stored columns, field 14 is lookup 2. A stored or out-of-range field gives an invalid
    // value.
    const int l = field - m_storedCount;
    if (l < 0 || l >= m_lookups.size())
        return {};
    const Lookup& lk = m_lookups.at(l);
    QVariant v = lk.compute(*this, row);
    // Text results are cut to the lookup's width, with 0 meaning no limit: a width of 30 keeps the
    // first 30 characters of a 45-character value.
    if (lk.type == ColumnType::Text && v.isValid()) {
        QString s = v.toString();
        if (lk.width > 0 && s.size() > lk.width)
            s.truncate(lk.width);
        return s;
    }
    return v;
}

} // namespace zol
