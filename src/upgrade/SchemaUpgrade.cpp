/*
 * Brings each table file of an older archive up to the current layout, one step at a time. Each
 * step runs in its own SQLite transaction, guarded by the file's user_version stamp. UpgradeSchema
 * walks upgradeSteps in order and hands each table's file to runUpgradeStep. That either adds
 * missing integer columns or calls rebuildWithKey to rebuild the table with a primary key.
 * newerArchiveMessage is a separate read-only check for stamps above the known major, and
 * MarkMigrationDone moves the DENUNCE stamp from 1.0 to 1.1. The upgradeCheckpoint hook defined
 * here is called at fixed points inside these transactions so that tests can kill the process
 * there.
 */
#include "upgrade/SchemaUpgrade.h"

#include "archive/Connection.h"
#include "archive/Schema.h"
#include "archive/Tdm.h"

#include <QFileInfo>


namespace zol {

// Global hook read by checkpoint(); it stays empty unless a test assigns it, and then checkpoint()
// does nothing.
std::function<void(const QString& point)> upgradeCheckpoint;

namespace {

// Wraps a table or column name in double quotes so that it is read as an SQL identifier.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Formats a major and minor pair for messages, e.g. 2 and 0 give "2.0".
QString versionText(int major, int minor)
{
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

struct Column
{
    QString name;
    QString declared;
};

bool readColumns(Connection& c, const QString& table, QList<Column>* out, QString* why)
{
    out->clear();
    Statement s = c.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (s.isValid() && s.step())
        out->append({s.value(1).toString(), s.value(2).toString()});
    // table_info returns no rows for a table that does not exist, so an empty list counts as a
    // failure.
    if (!s.isValid() || s.error().isError() || out->isEmpty()) {
        *why = QStringLiteral("la tabella %1 non può essere letta (%2)")
                   .arg(table, s.isValid() ? s.error().text : c.error().text);
        return false;
    }
    return true;
}

// Case-insensitive, so "id_comune" matches a stored "ID_COMUNE".
bool hasColumn(const QList<Column>& columns, const QString& name)
{
    for (const Column& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Why the id column cannot become the primary key: ids missing or not whole numbers, or ids
// given to several rows. Empty when it can.
QString keyProblems(Connection& c, const QString& table, const QString& key)
{
    QStringList problems;
    {
        // Rows whose id is NULL, text or real. A NULL in an INTEGER PRIMARY KEY would be given a
        // new rowid, and other values would be rejected by the new key, so ids would not survive
        // the copy.
        Statement s = c.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE typeof(%2) <> 'integer' ORDER BY rowid")
                                    .arg(quoted(table), quoted(key)));
        int n = 0;
        QStringList rows;
        while (s.isValid() && s.step()) {
            // All such rows are counted, but only the first 10 rowids are listed; ", ..." marks
            // that there were more.
            if (++n <= 10)
                rows << s.value(0).toString();
        }
        if (n > 0)
            problems << QStringLiteral("%1 righe senza un numero valido in %2 (righe %3%4)")
                            .arg(n)
                            .arg(key, rows.join(QStringLiteral(", ")), n > 10 ? QStringLiteral(", ...") : QString());
    }
    {
        // Integer ids held by more than one row, which the key's uniqueness would reject. Up to 20
        // are listed as e.g. "5 (2 righe)".
        Statement s = c.prepare(QStringLiteral("SELECT %2, count(*) FROM %1 WHERE typeof(%2) = 'integer' GROUP BY %2 "
                                               "HAVING count(*) > 1 ORDER BY %2")
                                    .arg(quoted(table), quoted(key)));
        int n = 0;
        QStringList ids;
        while (s.isValid() && s.step()) {
            if (++n <= 20)
                ids << QStringLiteral("%1 (%2 righe)").arg(s.value(0).toString(), s.value(1).toString());
        }
        if (n > 0)
            problems << QStringLiteral("numeri %1 ripetuti: %2%3")
                            .arg(key, ids.join(QStringLiteral(", ")), n > 20 ? QStringLiteral(", ...") : QString());
    }
    return problems.join(QStringLiteral("; "));
}

// Rebuilds table with its key as primary key, inside the transaction open on c. Columns of the
// current layout that the table lacks are added (empty), so that a table whose step 1 or 2 never
// succeeded does not reach 2.0 without them.
bool rebuildWithKey(Connection& c, const TableDef& def, QString* why)
{
    const QString& table = def.name;
    const QString& key = def.keyColumn;
    QList<Column> old;
    // The table's columns are read inside the open transaction, so the rebuild works on the same
    // state the stamp was read from.
    if (!readColumns(c, table, &old, why))
        return false;
    if (!hasColumn(old, key)) {
        *why = QStringLiteral("la tabella %1 non ha la colonna %2").arg(table, key);
        return false;
    }
    // Checked before anything is renamed, so a table that cannot take the key is left untouched
    // and the step fails with the list of bad rows.
    const QString problems = keyProblems(c, table, key);
    if (!problems.isEmpty()) {
        *why = QStringLiteral("la chiave primaria non può essere aggiunta alla tabella %1: %2").arg(table, problems);
        return false;
    }
    QStringList declarations, copied;
    // Each existing column keeps its name. It takes the type of the current layout when the layout
    // knows it, otherwise its old declared type; the id column gets the key type.
    for (const Column& col : std::as_const(old)) {
        const ColumnDef* current = def.column(col.name);
        QString type = current ? Schema::declaredType(*current) : col.declared;
        if (col.name.compare(key, Qt::CaseInsensitive) == 0)
            type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        declarations << quoted(col.name) + QLatin1Char(' ') + type;
        copied << quoted(col.name);
    }
    // Layout columns the old table lacks are declared but not copied, so they start empty in every
    // row.
    for (const ColumnDef& col : def.columns)
        if (!hasColumn(old, col.name))
            declarations << quoted(col.name) + QLatin1Char(' ') + Schema::declaredType(col);

    // The old table is renamed rather than dropped first, so its rows are still there to copy
    // from. Renaming IMPRESE, for example, gives IMPRESE_PRIMA_DEL_2_0.
    const QString previous = table + QStringLiteral("_PRIMA_DEL_2_0");
    // Counted before the rename, to check the copy afterwards.
    const qlonglong rows = c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(table))).toLongLong();
    // Builds the reason from the connection's last error. Returning false makes the caller roll
    // back, which also undoes the rename.
    const auto failed = [&](const QString& what) {
        *why = QStringLiteral("%1 della tabella %2 non riuscita: %3").arg(what, table, c.error().text);
        return false;
    };
    if (!c.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(previous))))
        return failed(QStringLiteral("ridenominazione"));
    if (!c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, declarations.join(QStringLiteral(", ")))))
        return failed(QStringLiteral("creazione"));
    checkpoint(QStringLiteral("rebuild:created"));
    // Copies only the old columns, by name, with their ids, inserting in ascending id order.
    if (!c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY %4")
                    .arg(quoted(table), copied.join(QLatin1Char(',')), quoted(previous), quoted(key))))
        return failed(QStringLiteral("copia delle righe"));
    const qlonglong copiedRows = c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(table))).toLongLong();
    // A copy that lost rows fails the step rather than dropping the old table.
    if (copiedRows != rows) {
        *why = QStringLiteral("copia delle righe della tabella %1 incompleta (%2 righe di %3)")
                   .arg(table)
                   .arg(copiedRows)
                   .arg(rows);
        return false;
    }
    checkpoint(QStringLiteral("rebuild:copied"));
    // Dropped only after the counts match. Until COMMIT, a kill at any checkpoint still leaves the
    // file as before the step.
    if (!c.exec(QStringLiteral("DROP TABLE %1").arg(quoted(previous))))
        return failed(QStringLiteral("eliminazione della vecchia copia"));
    checkpoint(QStringLiteral("rebuild:dropped"));
    // Indexes of the current layout are created on the new table; IF NOT EXISTS lets an index that
    // is already there pass.
    for (const IndexDef& i : def.indexes)
        if (!c.exec(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(i.name), quoted(table),
                             i.columns.join(QStringLiteral(", ")))))
            return failed(QStringLiteral("creazione degli indici"));
    return true;
}

} // namespace

void upgradeLog(const QString& text)
{
    // Qt's own handler writes it on standard error; tests can expect it.
    qWarning("ZOL: %s", qUtf8Printable(text));
}

const QList<UpgradeStep>& upgradeSteps()
{
    // Order matters. IMPRESE at 1.0 goes to 1.1 by step 1, then to 2.0 by step 5. A minor of -1
    // lets steps 3 to 7 run on 1.0 as well as 1.1, so they still run when steps 1 or 2 failed.
    static const QList<UpgradeStep> steps = {
        {1, QStringLiteral("IMPRESE"), 1, 0, 1, 1, {QStringLiteral("ID_COMUNE")}, false},
        {2, QStringLiteral("RICHIEDENTI"), 1, 0, 1, 1, {QStringLiteral("ID_COMUNE"), QStringLiteral("ID_COMUNE_AZ")}, false},
        {3, QStringLiteral("RICHIEDENTI"), 1, -1, 2, 0, {}, true},
        {4, QStringLiteral("PROFESSIONISTI"), 1, -1, 2, 0, {}, true},
        {5, QStringLiteral("IMPRESE"), 1, -1, 2, 0, {}, true},
        {6, QStringLiteral("MDPROF"), 1, -1, 2, 0, {}, true},
        {7, QStringLiteral("MDIMPR"), 1, -1, 2, 0, {}, true},
    };
    return steps;
}

bool runUpgradeStep(const QString& path, const UpgradeStep& step, bool* ran, QString* why)
{
    *ran = false;
    const TableDef* def = Schema::table(step.table);
    // Checked first so that a missing file is reported as such, rather than as whatever opening a
    // connection on that path would do.
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("il file %1 non si trova").arg(QFileInfo(path).fileName());
        return false;
    }
    Connection c;
    if (!c.open(path)) {
        *why = c.error().text;
        return false;
    }
    // The stamp is read inside the step's own transaction: nobody changes it in between.
    if (!c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *why = c.error().text;
        return false;
    }
    // Any failure after BEGIN ends the transaction here, leaving the file as it was, and reports
    // false.
    const auto rollback = [&]() {
        c.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Read only after BEGIN IMMEDIATE has taken the write lock, so the check and the writes see
    // the same stamp.
    const QVariant stamp = c.scalar(QStringLiteral("PRAGMA user_version"));
    if (!stamp.isValid()) {
        *why = c.error().text;
        return rollback();
    }
    // The stamp packs major in the high 16 bits and minor in the low 16, e.g. 65537 is 1.1 and
    // 131072 is 2.0.
    const int major = (stamp.toInt() >> 16) & 0xffff;
    const int minor = stamp.toInt() & 0xffff;
    // A stamp the step does not apply to is not an error: the transaction is closed and true is
    // returned with *ran still false. This is how a step already done is skipped at the next
    // start.
    if (major != step.major || (step.minor >= 0 && minor != step.minor)) {
        c.exec(QStringLiteral("ROLLBACK"));
        return true;
    }
    *ran = true;
    if (step.primaryKey) {
        if (!rebuildWithKey(c, *def, why))
            return rollback();
    } else {
        QList<Column> columns;
        if (!readColumns(c, def->name, &columns, why))
            return rollback();
        // A column that already exists is skipped, so a table that has it but still carries the
        // old stamp only has its stamp raised.
        for (const QString& col : step.addColumns) {
            if (hasColumn(columns, col))
                continue; // already there: the step only has its stamp to set
            if (!c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(quoted(def->name), col))) {
                *why = QStringLiteral("aggiunta della colonna %1 alla tabella %2 non riuscita: %3")
                           .arg(col, def->name, c.error().text);
                return rollback();
            }
        }
    }
    // Written in the same transaction as the changes, so the new stamp and the new layout are
    // committed together or not at all. Step 3, for example, writes 2*65536+0 = 131072.
    if (!c.exec(QStringLiteral("PRAGMA user_version=%1").arg(step.toMajor * 65536 + step.toMinor))) {
        *why = c.error().text;
        return rollback();
    }
    checkpoint(QStringLiteral("step%1:before-commit").arg(step.number));
    // A failed COMMIT is rolled back, so the file keeps its old stamp and the step runs again next
    // time.
    if (!c.exec(QStringLiteral("COMMIT"))) {
        *why = QStringLiteral("conferma delle modifiche alla tabella %1 non riuscita: %2").arg(def->name, c.error().text);
        return rollback();
    }
    return true;
}

void UpgradeSchema(Tdm& dm)
{
    // Every step is tried even after a failure. A step whose stamp no longer matches is skipped
    // without a log line.
    for (const UpgradeStep& step : upgradeSteps()) {
        bool ran = false;
        QString why;
        if (!runUpgradeStep(dm.tableFilePath(step.table), step, &ran, &why))
            upgradeLog(QStringLiteral("aggiornamento della tabella %1 alla versione %2 (passo %3) non riuscito, "
                                      "sarà ritentato al prossimo avvio: %4")
                           .arg(step.table, versionText(step.toMajor, step.toMinor))
                           .arg(step.number)
                           .arg(why));
        else if (ran)
            upgradeLog(QStringLiteral("tabella %1 aggiornata alla versione %2")
                           .arg(step.table, versionText(step.toMajor, step.toMinor)));
    }
}

QString newerArchiveMessage(Tdm& dm)
{
    // Returns at the first table found above its layout's major; only the major is compared, so a
    // higher minor is accepted.
    for (const TableDef& t : Schema::tables()) {
        int major = 0, minor = 0;
        if (!QFileInfo(dm.tableFilePath(t.name)).isFile() || !dm.tableVersion(t.name, &major, &minor))
            continue; // a missing or unreadable table is the opening's to tell
        // Only the major is compared: e.g. a file at 3.0 against a layout major of 2 is refused,
        // while 2.5 is accepted.
        if (major > t.major)
            return QStringLiteral("L'archivio è stato creato da una versione più recente del programma (tabella %1, "
                                  "versione %2): aggiornare il programma.")
                .arg(t.name, versionText(major, minor));
    }
    return {};
}

void MarkMigrationDone(Tdm& dm)
{
    Connection c;
    // ok is false when the file cannot be opened or locked; that case falls through to the log
    // below.
    bool ok = c.open(dm.tableFilePath(QStringLiteral("DENUNCE"))) && c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // 65536 is 1.0. Any other stamp, including 1.1 already set, leaves the file alone without
    // logging.
    if (ok && c.scalar(QStringLiteral("PRAGMA user_version")).toInt() != 65536) {
        c.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // 65536 + 1 is 1.1, written and committed only when the stamp was exactly 1.0.
    ok = ok && c.exec(QStringLiteral("PRAGMA user_version=%1").arg(65536 + 1)) && c.exec(QStringLiteral("COMMIT"));
    if (!ok) {
        upgradeLog(QStringLiteral("versione della tabella DENUNCE non aggiornata a 1.1: %1").arg(c.error().text));
        c.exec(QStringLiteral("ROLLBACK"));
    }
}

} // namespace zol
