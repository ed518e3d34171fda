/*
 * Deletes and copies the requests in RICHIESTE together with their detail rows in BENEFICIARI,
 * MDPROF, MDIMPR and CATASTO. Deletion removes the details of the current request, then the
 * request itself, in one transaction. Copying goes through RequestCopier: it prepares
 * insert-select statements once, inserts a copy of each request into the target filing, then
 * copies that request's details under the new request's id. CopyRichieste runs all copies of a
 * batch in one transaction and rolls back on any failure, so a batch is copied entirely or not at
 * all. openCopyTargets lists the filings that can receive a copy.
 */
#include "filings/FilingRequests.h"

#include "archive/Tdm.h"
#include "interaction/EventPump.h"
#include "interaction/Interaction.h"

#include <vector>

namespace zol {
namespace {

const QString kTitle = QStringLiteral("ZOL");

// The details of a request, in the order they are deleted.
const char* const kDetailTables[] = {"BENEFICIARI", "MDPROF", "MDIMPR", "CATASTO"};

// A statement that failed to prepare has no error of its own, so the connection's error is used.
QString failure(Connection& db, const Statement& s)
{
    return s.isValid() ? s.error().text : db.error().text;
}

// The statements of one copy operation, prepared once for all the requests it copies. Each
// request and each detail row is copied as stored: a value that was accepted once needs no
// second check, and a missing date stays missing.
class RequestCopier
{
public:
    // Every statement is prepared up front. The first preparation error is kept, and later ones
    // are ignored, in m_error. Each later copy call then refuses before inserting anything.
    explicit RequestCopier(Tdm& dm) : m_db(dm.db())
    {
        m_request = m_db.prepare(QStringLiteral(
            "insert into RICHIESTE (ID_DENUNCIA, TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, "
            "TIPOLOGIA_INTERVENTO, NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, "
            "DATA_FINE, INDIRIZZO) "
            "select :target, TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, TIPOLOGIA_INTERVENTO, "
            "NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, DATA_FINE, INDIRIZZO "
            "from RICHIESTE where ID_RICHIESTA = :idr"));
        if (!m_request.isValid())
            m_error = m_db.error().text;
        // Details in the order they were entered, so that the copy lists them alike.
        addDetail(QStringLiteral("insert into BENEFICIARI (ID_RICHIESTA, ID_RICHIEDENTE, QUALIFICA) "
                                 "select :copy, ID_RICHIEDENTE, QUALIFICA from BENEFICIARI "
                                 "where ID_RICHIESTA = :idr order by ID_BENEFICIARIO"));
        addDetail(QStringLiteral("insert into CATASTO (ID_RICHIESTA, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, "
                                 "EST_PARTICELLA, TIPO_PARTICELLA, SUBALTERNO) "
                                 "select :copy, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PARTICELLA, "
                                 "TIPO_PARTICELLA, SUBALTERNO from CATASTO "
                                 "where ID_RICHIESTA = :idr order by ID_CATASTO"));
        addDetail(QStringLiteral("insert into MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA, QUALIFICA) "
                                 "select :copy, ID_PROFESSIONISTA, QUALIFICA from MDPROF "
                                 "where ID_RICHIESTA = :idr order by ID_MDPROF"));
        addDetail(QStringLiteral("insert into MDIMPR (ID_RICHIESTA, ID_IMPRESA, ID_COMUNE) "
                                 "select :copy, ID_IMPRESA, ID_COMUNE from MDIMPR "
                                 "where ID_RICHIESTA = :idr order by ID_MDIMPR"));
    }

    // Copies one request into filing target, then its details under the new request id. On
    // failure, error holds the reason, and rows already inserted stay until the caller's
    // transaction is rolled back.
    bool copy(qlonglong idRichiesta, qlonglong target, QString* error)
    {
        if (!m_error.isEmpty()) {
            *error = m_error;
            return false;
        }
        // The statements are reused for every request, so each is reset before new values are
        // bound.
        m_request.reset();
        m_request.bind(QStringLiteral(":target"), target);
        m_request.bind(QStringLiteral(":idr"), idRichiesta);
        if (!m_request.exec()) {
            *error = m_request.error().text;
            m_request.reset();
            return false;
        }
        // The insert-select adds no row when the source id no longer exists. That case is reported
        // as a vanished request, not a database error.
        if (m_db.changes() != 1) {
            *error = QStringLiteral("La richiesta da copiare (ID %1) non è più in archivio.").arg(idRichiesta);
            return false;
        }
        // The new id is read right after the insert and binds every detail copy to the copied
        // request.
        const qlonglong copy = m_db.lastInsertRowid();
        m_request.reset();
        for (Statement& s : m_details) {
            s.reset();
            s.bind(QStringLiteral(":copy"), copy);
            s.bind(QStringLiteral(":idr"), idRichiesta);
            const bool done = s.exec();
            // The reason is captured before the reset, which runs whether or not the statement
            // succeeded, leaving it ready for the next request.
            const QString why = s.error().text;
            s.reset();
            if (!done) {
                *error = why;
                return false;
            }
        }
        return true;
    }

private:
    // A statement that failed to prepare is still stored, so m_details keeps one entry per detail
    // table. copy never runs it because m_error is set.
    void addDetail(const QString& sql)
    {
        Statement s = m_db.prepare(sql);
        if (!s.isValid() && m_error.isEmpty())
            m_error = m_db.error().text;
        m_details.push_back(std::move(s));
    }

    Connection& m_db;
    Statement m_request;
    std::vector<Statement> m_details;
    QString m_error;
};

} // namespace

// Works on the current record of ttRICHIESTE, in the order of kDetailTables, and stops at the
// first table that fails. It opens no transaction; callers such as DeleteRichiesta provide one.
// error may be null.
bool DeleteRichiestaDetails(Tdm& dm, QString* error)
{
    const QVariant idr = dm.ttRICHIESTE.value(QStringLiteral("ID_RICHIESTA"));
    Connection& db = dm.db();
    for (const char* table : kDetailTables) {
        // The table name comes only from the fixed kDetailTables list.
        Statement s = db.prepare(QStringLiteral("delete from %1 where (ID_RICHIESTA = :idr)").arg(QLatin1String(table)));
        if (s.isValid())
            s.bind(QStringLiteral(":idr"), idr);
        if (!s.isValid() || !s.exec()) {
            if (error)
                *error = failure(db, s);
            return false;
        }
    }
    return true;
}

bool DeleteRichiesta(Tdm& dm)
{
    Table& r = dm.ttRICHIESTE;
    // Without a current request there is nothing to delete, and nothing is reported.
    if (r.isEmpty() || r.recNo() < 0)
        return false;
    const ServerLossWatch lost(dm); // a lost server archive is told once, by the data module
    if (!dm.StartTransaction()) {
        if (!lost.told())
            ui().error(FilingRequestsText::kDeleteFailed + QLatin1Char('\n') + dm.errorString(), kTitle);
        return false;
    }
    // The request and its details go together or not at all: a failure half-way must not leave
    // a request without some of its details, nor details without their request.
    QString why;
    // Details go first, then the request row. A single Rollback below undoes a failure in any of
    // the three steps, including the commit.
    bool ok = DeleteRichiestaDetails(dm, &why);
    if (ok && !r.remove()) {
        ok = false;
        why = r.errorString();
    }
    if (ok && !dm.Commit()) {
        ok = false;
        why = dm.errorString();
    }
    if (!ok) {
        dm.Rollback();
        if (!lost.told())
            ui().error(FilingRequestsText::kDeleteFailed + QLatin1Char('\n') + why, kTitle);
    }
    return ok;
}

// Copies the current request of ttRICHIESTE. It opens no transaction and shows no message; the
// reason goes to error when it is not null.
bool CopyRichiesta(Tdm& dm, qlonglong target, QString* error)
{
    QString why;
    RequestCopier copier(dm);
    const bool ok = copier.copy(dm.ttRICHIESTE.integer(QStringLiteral("ID_RICHIESTA")), target, &why);
    if (!ok && error)
        *error = why;
    return ok;
}

// progress receives the number of requests copied so far; 3 of 10 done gives 3. A null progress is
// allowed.
bool CopyRichieste(Tdm& dm, const QList<qlonglong>& requestIds, qlonglong target,
                   const std::function<void(int done)>& progress)
{
    const ServerLossWatch lost(dm); // a lost server archive is told once, by the data module
    if (!dm.StartTransaction()) {
        if (!lost.told())
            ui().error(FilingRequestsText::kCopyFailed + QLatin1Char('\n') + dm.errorString(), kTitle);
        return false;
    }
    QString why;
    bool ok = true;
    {
        // The block closes before Commit, so the copier and its prepared statements are gone
        // before the transaction ends.
        BusyCursor busy;
        EventPump pump;
        RequestCopier copier(dm);
        for (int i = 0; i < requestIds.size() && ok; ++i) {
            // A server loss reported by the data module during a copy also ends the loop, even if
            // that copy returned true.
            ok = copier.copy(requestIds.at(i), target, &why) && !lost.told();
            if (ok && progress)
                progress(i + 1);
            // The pump runs after every request, failed or not.
            pump();
        }
    }
    if (ok && !dm.Commit()) {
        ok = false;
        why = dm.errorString();
    }
    if (!ok) {
        // Nothing of the copy stays: not the requests copied before the failure, nor their rows.
        dm.Rollback();
        if (lost.told())
            return false;
        // The general failure and its reason are shown as two separate messages.
        ui().error(FilingRequestsText::kCopyFailed, kTitle);
        ui().error(why, kTitle);
        return false;
    }
    ui().information(FilingRequestsText::kCopyDone, kTitle);
    return true;
}

// Lists the other filings of the current filing's year, by number, excluding the current one
// itself.
bool openCopyTargets(Tdm& dm, Query& q)
{
    q.setSql(QStringLiteral("select ID_DENUNCIA,ANNO,DESCRIZIONE,PROGRESSIVO from DENUNCE\n"
                            "where (ANNO = :anno) and (ID_DENUNCIA <> :id)\n"
                            "order by PROGRESSIVO"));
    q.setParam(QStringLiteral("anno"), dm.ttDENUNCE.value(QStringLiteral("ANNO")));
    q.setParam(QStringLiteral("id"), dm.ttDENUNCE.value(QStringLiteral("ID_DENUNCIA")));
    return q.open();
}

} // namespace zol
