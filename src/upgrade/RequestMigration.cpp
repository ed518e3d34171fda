/*
 * Brings requests of layout 1.0 to the current layout within a single transaction.
 * MigrateRequestLayout opens the tables, starts the transaction and hands the work to a Walk. The
 * Walk loads a ComuneResolver from COMUNI and copies each request's applicant, cadastral unit,
 * professional and company into rows of BENEFICIARI, CATASTO, MDPROF and MDIMPR. It then fills the
 * missing municipality ids of RICHIEDENTI and IMPRESE. Names that cannot be matched alone go
 * through MigrationDialogs, and each answer is kept for the rest of the run. Progress drives the
 * progress window, and on failure the transaction is rolled back while the tables are closed as in
 * any other case.
 */
#include "upgrade/RequestMigration.h"

#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "upgrade/SchemaUpgrade.h"

#include <QElapsedTimer>
#include <QLocale>

namespace zol {

namespace MigrationText {

static QString count(int n)
{
    // Thousands separated as the office reads them: 50.000.
    return QLocale(QLocale::Italian, QLocale::Italy).toString(n);
}

// Text of the progress window while requests are carried; 50000 of 50000 reads 50.000 di 50.000.
QString requestsDone(int done, int total)
{
    return QStringLiteral("Richieste aggiornate: %1 di %2").arg(count(done), count(total));
}

// table is the label given to fillRegistry, so "dei richiedenti" with 3 of 10 gives "Anagrafica
// dei richiedenti: 3 di 10".
QString registryDone(const QString& table, int done, int total)
{
    return QStringLiteral("Anagrafica %1: %2 di %3").arg(table, count(done), count(total));
}

} // namespace MigrationText

// --- ComuneResolver

ComuneResolver::ComuneResolver(Tdm& dm, MigrationDialogs& dialogs) : m_dm(dm), m_dialogs(dialogs) {}

// The key under which names are compared: " Roma " and "roma" both give ROMA.
QString ComuneResolver::keyOf(const QString& name)
{
    return name.trimmed().toUpper();
}

bool ComuneResolver::load(QString* error)
{
    // Starts from empty maps, so a second load forgets the answers of an earlier run. Names are
    // grouped by key, and a list with more than one entry marks a name shared by several
    // municipalities.
    m_byName.clear();
    m_remembered.clear();
    QList<Comune> all;
    if (!readComuni(m_dm, ComuniScope::WithForeignStates, &all, error))
        return false;
    for (const Comune& c : std::as_const(all))
        m_byName[keyOf(c.nome)].append(c);
    return true;
}

qlonglong ComuneResolver::ResolveComune(const QString& name)
{
    const QString key = keyOf(name);
    // A blank name gives 0 without asking.
    if (key.isEmpty())
        return 0;
    const auto found = m_byName.constFind(key);
    // Only a name borne by exactly one municipality is resolved without the user.
    if (found != m_byName.constEnd() && found->size() == 1)
        return found->first().id;
    // Asked before in this migration, in whatever letter case.
    const auto remembered = m_remembered.constFind(key);
    if (remembered != m_remembered.constEnd())
        return remembered.value();
    // Not found, or borne by several municipalities: never the first of them silently.
    ui().setBusy(false);
    // Counts each question put to the user, for questionsAsked. Busy is lifted while the chooser
    // is open and set again after it closes.
    ++m_asked;
    const qlonglong id = m_dialogs.chooseComune(name, found != m_byName.constEnd() ? *found : QList<Comune>());
    ui().setBusy(true);
    // Stored even when the answer is 0, so a chooser closed without a choice is not shown again
    // for the same key.
    m_remembered.insert(key, id);
    // The answer also goes to mtRicorda, with the name cut to 40 characters, but only when that
    // dataset is open and a row can be appended; a failure there does not change the id returned.
    Dataset& ricorda = m_dm.mtRicorda;
    if (ricorda.isActive() && ricorda.append()) {
        ricorda.setValue(QStringLiteral("NOME"), name.trimmed().left(40));
        ricorda.setValue(QStringLiteral("ID"), id);
        ricorda.post();
    }
    return id;
}

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A legacy text column as the archive stores a text: an empty one is a missing value.
QVariant textValue(const QVariant& v)
{
    // Null, invalid and empty values all become a null value.
    if (v.isNull() || !v.isValid())
        return {};
    const QString s = v.toString();
    return s.isEmpty() ? QVariant() : QVariant(s);
}

qlonglong wholeNumber(const QVariant& v)
{
    bool ok = false;
    // Reads the text form, so " 12 " gives 12, while an empty, null or non-numeric value gives 0.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A legacy whole number written in decimal, only when greater than 0.
QVariant positiveText(const QVariant& v)
{
    const qlonglong n = wholeNumber(v);
    // For example, 007 gives "7", while 0 or -3 gives null.
    return n > 0 ? QVariant(QString::number(n)) : QVariant();
}

// Progress shown at most every few hundredths of a second, with the windows let repaint.
class Progress
{
public:
    // Built either with a label function, for the requests, or with a registry label, for
    // fillRegistry.
    explicit Progress(QString (*label)(int, int)) : m_label(label) { m_timer.start(); }
    Progress(const QString& table) : m_table(table) { m_timer.start(); }
    void step(int done, int total, bool force = false)
    {
        // Skipped when less than 25 ms have passed since the last shown step, unless forced. Each
        // walk forces its first and last step, so 0 and the total always appear.
        if (!force && m_timer.elapsed() < 25)
            return;
        m_timer.restart();
        const QString text = m_label ? m_label(done, total) : MigrationText::registryDone(m_table, done, total);
        // The percentage is computed in 64 bits so that done * 100 cannot overflow; 12500 of 50000
        // gives 25, and a total of 0 gives 100.
        ui().setProgress(text, total > 0 ? int(qint64(done) * 100 / total) : 100);
        ui().processEvents();
    }

private:
    QString (*m_label)(int, int) = nullptr;
    QString m_table;
    QElapsedTimer m_timer;
};

// A link table whose id column is not yet its key (its upgrade step failed): a new row takes its
// rowid as its id, as the views do.
bool plainKey(Connection& db, const QString& table, const QString& key)
{
    // The schema qualifier is the table's own name, as in the DENUNCE stamp below. Column 1 of
    // table_info is the column name and column 5 its place in the primary key; a key column that
    // is not found gives false.
    Statement s = db.prepare(QStringLiteral("PRAGMA %1.table_info(%1)").arg(quoted(table)));
    while (s.isValid() && s.step())
        if (s.value(1).toString().compare(key, Qt::CaseInsensitive) == 0)
            return s.value(5).toInt() != 1;
    return false;
}

class Walk
{
public:
    Walk(Tdm& dm, MigrationDialogs& dialogs) : m_dm(dm), m_db(dm.db()), m_resolver(dm, dialogs) {}

    bool run(QString* why)
    {
        // COMUNI is loaded first because both the request step and the registry steps resolve
        // names. The && chain stops at the first failing step, with why already set, and each pair
        // names an id column and the name column it is filled from.
        if (!m_resolver.load(why))
            return false;
        return carryRequests(why) && fillRegistry(why, QStringLiteral("RICHIEDENTI"), QStringLiteral("ID_RICHIEDENTE"),
                                                  {{QStringLiteral("ID_COMUNE"), QStringLiteral("PERS_CNASCITA")},
                                                   {QStringLiteral("ID_COMUNE_AZ"), QStringLiteral("AZ_COMUNE")}},
                                                  QStringLiteral("dei richiedenti")) &&
               fillRegistry(why, QStringLiteral("IMPRESE"), QStringLiteral("ID_IMPRESA"),
                            {{QStringLiteral("ID_COMUNE"), QStringLiteral("COMUNE")}}, QStringLiteral("delle imprese"));
    }

private:
    bool fail(QString* why, const QString& what, const SqlError& e)
    {
        *why = QStringLiteral("%1: %2").arg(what, e.text);
        return false;
    }

    Statement prepare(const QString& sql, QString* why)
    {
        // Returns the statement even when it is invalid, with why set; callers check isValid.
        Statement s = m_db.prepare(sql);
        if (!s.isValid())
            *why = m_db.error().text;
        return s;
    }

    // Runs an insert into a link table; a table without its key yet gives the new row its number.
    bool insert(Statement& s, const QVariantList& values, const QString& table, const QString& key, bool plain,
                QString* why)
    {
        s.reset();
        s.bindAll(values);
        if (!s.exec())
            return fail(why, QStringLiteral("Scrittura in %1.DAT non riuscita").arg(table), s.error());
        // In a link table without its key, the new row's id is set to its rowid, so a row inserted
        // at rowid 57 gets id 57.
        if (plain && !m_db.exec(QStringLiteral("UPDATE %1 SET %2 = rowid WHERE rowid = ?").arg(quoted(table), key),
                                QVariantList{m_db.lastInsertRowid()}))
            return fail(why, QStringLiteral("Scrittura in %1.DAT non riuscita").arg(table), m_db.error());
        return true;
    }

    bool carryRequests(QString* why)
    {
        // Filing by filing in their order, and within a filing the requests in theirs.
        Statement read = prepare(
            QStringLiteral("SELECT R.rowid, R.ID_RICHIESTA, R.ID_RICHIEDENTE, R.QUALIFICA_RICHIEDENTE, R.TIPO_UNITA, "
                           "R.SEZIONE, R.FOGLIO, R.PARTICELLA, R.ESTENSIONE_PARTICELLA, R.TIPO_PARTICELLA, "
                           "R.SUBALTERNO, R.ID_PROFESSIONISTA, R.QUALIFICA_PROFESSIONISTA, R.ID_IMPRESA, "
                           "R.COMUNE_IMPRESA FROM DENUNCE D JOIN RICHIESTE R ON R.ID_DENUNCIA = D.ID_DENUNCIA "
                           "WHERE COALESCE(R.PADRE, 0) <> 9999 ORDER BY D.ID_DENUNCIA, R.ID_RICHIESTA"),
            why);
        if (!read.isValid())
            return false;
        // All rows are read before any write, so the RICHIESTE updates below never run while this
        // query over that table is still being stepped, and the total is known for the progress
        // window. Rows already marked with PADRE 9999 are left out by the query.
        QList<QVariantList> requests;
        while (read.step()) {
            QVariantList row;
            // Fifteen values in query order: 0 rowid, 1 ID_RICHIESTA, 2 and 3 the applicant and
            // QUALIFICA_RICHIEDENTE, 4 to 10 the cadastral unit, 11 and 12 the professional, 13
            // ID_IMPRESA and 14 COMUNE_IMPRESA.
            for (int i = 0; i < 15; ++i)
                row << read.value(i);
            requests << row;
        }
        if (read.error().isError())
            return fail(why, QStringLiteral("Lettura di RICHIESTE.DAT non riuscita"), read.error());

        Statement beneficiario = prepare(
            QStringLiteral("INSERT INTO BENEFICIARI (ID_RICHIESTA, QUALIFICA, ID_RICHIEDENTE) VALUES (?, ?, ?)"), why);
        Statement catasto =
            prepare(QStringLiteral("INSERT INTO CATASTO (ID_RICHIESTA, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, "
                                   "EST_PARTICELLA, TIPO_PARTICELLA, SUBALTERNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    why);
        Statement professionista = prepare(
            QStringLiteral("INSERT INTO MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA, QUALIFICA) VALUES (?, ?, ?)"), why);
        Statement impresa =
            prepare(QStringLiteral("INSERT INTO MDIMPR (ID_RICHIESTA, ID_IMPRESA, ID_COMUNE) VALUES (?, ?, ?)"), why);
        Statement carried = prepare(QStringLiteral("UPDATE RICHIESTE SET PADRE = 9999 WHERE rowid = ?"), why);
        if (!beneficiario.isValid() || !catasto.isValid() || !professionista.isValid() || !impresa.isValid() ||
            !carried.isValid())
            return false;
        // Checked once before the loop: when MDPROF or MDIMPR lacks its key, every insert into
        // that table also sets the id.
        const bool plainProf = plainKey(m_db, QStringLiteral("MDPROF"), QStringLiteral("ID_MDPROF"));
        const bool plainImpr = plainKey(m_db, QStringLiteral("MDIMPR"), QStringLiteral("ID_MDIMPR"));

        const int total = int(requests.size());
        Progress progress(&MigrationText::requestsDone);
        progress.step(0, total, true);
        for (int i = 0; i < total; ++i) {
            const QVariantList& r = requests.at(i);
            const QVariant idRichiesta = r.at(1);
            // An applicant id that is 0, blank or not a number writes no BENEFICIARI row; the
            // professional and the company below follow the same rule.
            if (wholeNumber(r.at(2)) > 0 &&
                !insert(beneficiario, {idRichiesta, textValue(r.at(3)), wholeNumber(r.at(2))},
                        QStringLiteral("BENEFICIARI"), {}, false, why))
                return false;
            // A CATASTO row is written for every request, even when all its cadastral columns are
            // empty; zero or negative numbers become null.
            if (!insert(catasto,
                        {idRichiesta, textValue(r.at(4)), textValue(r.at(5)), positiveText(r.at(6)),
                         positiveText(r.at(7)), positiveText(r.at(8)), textValue(r.at(9)), positiveText(r.at(10))},
                        QStringLiteral("CATASTO"), {}, false, why))
                return false;
            if (wholeNumber(r.at(11)) > 0 &&
                !insert(professionista, {idRichiesta, positiveText(r.at(11)), textValue(r.at(12))},
                        QStringLiteral("MDPROF"), QStringLiteral("ID_MDPROF"), plainProf, why))
                return false;
            if (wholeNumber(r.at(13)) > 0) {
                // The company's province typed beside the name is not needed: the municipality tells it.
                const qlonglong comune = m_resolver.ResolveComune(r.at(14).toString());
                if (!insert(impresa, {idRichiesta, wholeNumber(r.at(13)), comune}, QStringLiteral("MDIMPR"),
                            QStringLiteral("ID_MDIMPR"), plainImpr, why))
                    return false;
            }
            // Marks the request as carried, by its rowid.
            carried.reset();
            carried.bind(1, r.at(0));
            if (!carried.exec())
                return fail(why, QStringLiteral("Scrittura in RICHIESTE.DAT non riuscita"), carried.error());
            // checkpoint receives a count starting at 1 after each carried request.
            checkpoint(QStringLiteral("migration:request:%1").arg(i + 1));
            progress.step(i + 1, total);
        }
        progress.step(total, total, true);
        return true;
    }

    // Fills the municipality ids still missing (<= 0 or empty) of a registry from the names typed.
    bool fillRegistry(QString* why, const QString& table, const QString& key,
                      const QList<QPair<QString, QString>>& idFromName, const QString& label)
    {
        QStringList cols;
        for (const auto& p : idFromName)
            cols << p.first << p.second;
        // Columns come in pairs, the id and then the name. Row index 0 is rowid, 1 + 2f the id and
        // 2 + 2f the name of pair f; for RICHIEDENTI that is rowid, ID_COMUNE, PERS_CNASCITA,
        // ID_COMUNE_AZ and AZ_COMUNE.
        Statement read = prepare(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY %3")
                                     .arg(cols.join(QStringLiteral(", ")), quoted(table), key),
                                 why);
        if (!read.isValid())
            return false;
        QList<QVariantList> rows;
        while (read.step()) {
            QVariantList row;
            // The <= reads cols.size() + 1 values, the extra one being rowid.
            for (int i = 0; i <= cols.size(); ++i)
                row << read.value(i);
            rows << row;
        }
        if (read.error().isError())
            return fail(why, QStringLiteral("Lettura di %1.DAT non riuscita").arg(table), read.error());
        const int total = int(rows.size());
        Progress progress(label);
        progress.step(0, total, true);
        for (int i = 0; i < total; ++i) {
            const QVariantList& r = rows.at(i);
            for (int f = 0; f < idFromName.size(); ++f) {
                if (wholeNumber(r.at(1 + 2 * f)) > 0)
                    continue;
                const qlonglong id = m_resolver.ResolveComune(r.at(2 + 2 * f).toString());
                // A blank name, or a chooser closed without a choice, leaves the id as it was.
                if (id <= 0)
                    continue;
                if (!m_db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(quoted(table), idFromName.at(f).first),
                               QVariantList{id, r.at(0)}))
                    return fail(why, QStringLiteral("Scrittura in %1.DAT non riuscita").arg(table), m_db.error());
            }
            progress.step(i + 1, total);
        }
        progress.step(total, total, true);
        return true;
    }

    Tdm& m_dm;
    Connection& m_db;
    ComuneResolver m_resolver;
};

} // namespace

bool MigrateRequestLayout(Tdm& dm, MigrationDialogs& dialogs)
{
    int major = 0, minor = 0;
    // Only an archive whose DENUNCE is at exactly 1.0 is migrated; any other version, or one that
    // cannot be read, returns false before anything is shown.
    if (!dm.tableVersion(QStringLiteral("DENUNCE"), &major, &minor) || major != 1 || minor != 0)
        return false;
    dialogs.showNotice();
    ui().setBusy(true);
    ui().beginProgress(MigrationText::kProgressCaption, MigrationText::requestsDone(0, 0));
    bool ok = dm.OpenTables();
    ui().processEvents(); // the opening checks the files: the windows repaint after it
    // A failed opening still goes on to the cleanup below with its reason, and the walk and the
    // commit are skipped.
    QString why = ok ? QString() : dm.startError();
    // The chooser's list is read from COMUNI: made once the tables are open.
    dialogs.createChooser();
    // The stored answers start empty for each run.
    dm.mtRicorda.emptyTable();
    dm.mtRicorda.open();
    // begun records whether a transaction was started, so that rollback happens only in that case.
    bool begun = false;
    if (ok) {
        begun = ok = dm.StartTransaction();
        if (!ok)
            why = dm.errorString();
    }
    if (ok) {
        Walk walk(dm, dialogs);
        ok = walk.run(&why);
    }
    // The stamp with the data: a kill between the two can then leave neither without the other.
    if (ok && !dm.db().exec(QStringLiteral("PRAGMA \"DENUNCE\".user_version=%1").arg(65536 + 1))) {
        ok = false;
        why = dm.db().error().text;
    }
    if (ok) {
        ui().setProgress(MigrationText::kSaving, 100);
        ui().processEvents();
        checkpoint(QStringLiteral("migration:before-commit"));
        ok = dm.Commit();
        if (!ok)
            why = dm.errorString();
    }
    ui().endProgress();
    // The user is told before the rollback, with busy lifted while the message shows; an empty
    // reason shows the failure text alone.
    if (!ok) {
        ui().setBusy(false);
        ui().error(why.isEmpty() ? MigrationText::kFailed : MigrationText::kFailed + QLatin1Char('\n') + why);
        ui().setBusy(true);
        upgradeLog(QStringLiteral("aggiornamento delle richieste non riuscito, sarà ritentato al prossimo avvio: %1")
                       .arg(why));
        if (begun)
            dm.Rollback();
    }
    // Runs after success and failure alike: the tables, mtRicorda and the chooser are closed in
    // every case.
    dm.CloseTables();
    dm.mtRicorda.close();
    dialogs.freeChooser();
    ui().setBusy(false);
    return ok;
}

} // namespace zol
