/*
 * Produces the transmission file for the current row of dm.ttDENUNCE, in a fixed order. First come
 * the table check, removal of orphan links, fiscal-code verification, the count of requests, the
 * folder and a temporary file, and the preliminary checks. Then writeRecords streams the header,
 * each request with its child records, and the trailer through a TransmissionWriter. Then the file
 * is synced, read back by TransmissionValidator and renamed over the final name; only after that
 * is the filing row marked with NOME_FILE and STATO "C". ServerLossWatch silences further messages
 * once the data module has reported a lost server archive.
 */
#include "transmission/TransmissionFile.h"

#include "archive/Platform.h"
#include "archive/Tdm.h"
#include "fiscal/CodeLengthRules.h"
#include "interaction/EventPump.h"
#include "interaction/Interaction.h"
#include "transmission/FilingRows.h"
#include "transmission/TransmissionChecks.h"
#include "transmission/TransmissionRules.h"
#include "transmission/TransmissionValidator.h"
#include "transmission/TransmissionWriter.h"
#include "transmission/VerificaCodiciFiscali.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include <optional>

namespace zol {

using namespace transmission_detail;
using namespace TransmissionText;

namespace {

// A message collected while writing and shown only after the busy cursor and the progress window
// are gone.
struct Message
{
    QString text;
    Interaction::Icon icon;
};

// Complete means written and valid. Stopped means refused, with the reasons in the collected
// messages. Failed means a failure of the archive or the device, described by the failure text.
enum class Outcome { Complete, Stopped, Failed };

// Keeps the progress window open for the lifetime of the object.
class ProgressWindow
{
public:
    explicit ProgressWindow(qlonglong total) : m_total(total) { ui().beginProgress(kProgressCaption, label(0)); }
    ~ProgressWindow() { ui().endProgress(); }
    void setDone(qlonglong done)
    {
        // Integer percent: request 1 of 3 gives 33. The window is updated only when the percent
        // changes, so 1000 requests cause about 100 updates; a total of zero shows 100.
        const int percent = m_total > 0 ? int(done * 100 / m_total) : 100;
        if (percent != m_percent) {
            m_percent = percent;
            ui().setProgress(label(done), percent);
        }
    }

private:
    QString label(qlonglong done) const { return QStringLiteral("Richiesta %1 di %2").arg(done).arg(m_total); }
    qlonglong m_total;
    int m_percent = 0;
};

// Writes header, the records of every request of the filing and the trailer. Stops at the first
// record that cannot be built, is incomplete or holds a value the file cannot carry, with the
// messages to show in *messages; on a failure of the archive or of the device, *failure says why.
Outcome writeRecords(Tdm& dm, const QVariant& idDenuncia, const QVariant& anno, qlonglong requests,
                     TransmissionWriter& w, QList<Message>* messages, QString* failure)
{
    using namespace TransmissionChecks;
    using namespace TransmissionRules;
    // StopAtFirst: every builder below adds at most the first problem, and the caller stops as
    // soon as the list is not empty.
    TransmissionProblems problems(TransmissionProblems::StopAtFirst);
    const auto refused = [&] {
        for (const TransmissionProblem& p : problems.list())
            messages->append({p.text, p.notice ? Interaction::Icon::None : Interaction::Icon::Warning});
        return Outcome::Stopped;
    };
    // The request whose records are being written, to say where a failure of the archive, or a
    // record that cannot be written, happened. A failure of the device is the device's alone.
    const ChildKey* current = nullptr;
    // The first letter is lowered so that problemText can put "Protocollo n.…: " in front of it;
    // without a request, problemText raises the letter again.
    const auto failed = [&](QString why, bool ofRequest) {
        if (!why.isEmpty())
            why[0] = why.at(0).toLower();
        *failure = problemText(ofRequest ? current : nullptr, why);
        return Outcome::Failed;
    };
    // A record the writer refused is attributed to the current request, while a device failure is
    // reported without one.
    const auto writeFailed = [&] {
        if (w.failure() == TransmissionWriter::Failure::Record)
            return failed(w.errorString(), true);
        return failed(QStringLiteral("scrittura del file non riuscita: %1").arg(w.errorString()), false);
    };

    // The header values are checked before anything is written; checkTesta ensures the year fits
    // the int conversion in the next line.
    checkTesta(dm.EnteSettings, anno, problems);
    if (!problems.isEmpty())
        return refused();
    const QString header = RecordTesta(QStringLiteral("0"), dm.EnteSettings, int(anno.toLongLong()));
    if (!w.writeRecord(header))
        return writeFailed();

    Connection& db = dm.db();
    // All five cursors are opened once over the same filing. The loops below take child rows only
    // while hasRowOf matches the current request, so the children are consumed in step with req
    // rather than queried again for each request.
    FilingCursor req(db, kRequestsSql.arg(kPartyColumns, kPartyJoins), idDenuncia);
    FilingCursor ben(db, kBeneficiariesSql.arg(kPartyColumns, kPartyJoins), idDenuncia);
    FilingCursor units(db, kUnitsSql, idDenuncia);
    FilingCursor prof(db, kProfessionalsSql.arg(kProfessionalColumns), idDenuncia);
    FilingCursor firms(db, kCompaniesSql.arg(kCompanyColumns), idDenuncia);
    const QList<const FilingCursor*> all{&req, &ben, &units, &prof, &firms};
    const auto readError = [&] {
        for (const FilingCursor* c : all)
            if (!c->error().isEmpty())
                return QStringLiteral("errore nella lettura dell'archivio: %1").arg(c->error());
        return QString();
    };

    // A statement that cannot even be prepared (a column missing) belongs to no request.
    const QString prepared = readError();
    // Only readError's first cursor error is reported.
    if (!prepared.isEmpty())
        return failed(prepared, false);

    ProgressWindow progress(requests);
    EventPump pump;
    qlonglong done = 0;
    for (; req.hasRow(); req.advance()) {
        const qlonglong idRichiesta = req.value(QStringLiteral("ID_RICHIESTA")).toLongLong();
        // partyOf may yield nothing when the applicant is not found; the builder then gets null
        // and reports it through problems.
        const std::optional<SoggettoData> applicant = partyOf(req);
        const ChildKey key = childKeyOf(req);
        // Points at this iteration's key; it is reset after the loop because the key no longer
        // exists once the loop ends.
        current = &key;

        const QString request = requestRecord(richiestaFrom(req.row()), applicant ? &*applicant : nullptr, problems);
        if (!problems.isEmpty())
            return refused();
        if (!w.writeRecord(request))
            return writeFailed();

        for (; ben.hasRowOf(idRichiesta); ben.advance()) {
            const std::optional<SoggettoData> party = partyOf(ben);
            const QString r =
                beneficiaryRecord(key, party ? &*party : nullptr, textOf(ben.value(QStringLiteral("QUALIFICA"))), problems);
            if (!problems.isEmpty())
                return refused();
            if (!w.writeRecord(r))
                return writeFailed();
            // Lets the user interface process events between records of a long filing.
            pump();
        }
        for (; units.hasRowOf(idRichiesta); units.advance()) {
            const QString r = unitRecord(key, catastoFrom(units.row()), problems);
            if (!problems.isEmpty())
                return refused();
            if (!w.writeRecord(r))
                return writeFailed();
            pump();
        }
        for (; prof.hasRowOf(idRichiesta); prof.advance()) {
            std::optional<ProfessionistaData> p;
            // A null PROF_ID means the linked professional was not found, and the builder receives
            // null.
            if (!prof.value(QStringLiteral("PROF_ID")).isNull())
                p = professionistaFrom(prof.row());
            const QString r =
                professionalRecord(key, p ? &*p : nullptr, textOf(prof.value(QStringLiteral("QUALIFICA"))), problems);
            if (!problems.isEmpty())
                return refused();
            if (!w.writeRecord(r))
                return writeFailed();
            pump();
        }
        for (; firms.hasRowOf(idRichiesta); firms.advance()) {
            std::optional<ImpresaData> firm;
            if (!firms.value(QStringLiteral("FIRM_ID")).isNull())
                firm = impresaFrom(firms.row());
            // A null COMUNE_ID tells the builder that the company's comune is missing.
            const QString r = companyRecord(key, firm ? &*firm : nullptr,
                                            !firms.value(QStringLiteral("COMUNE_ID")).isNull(),
                                            textOf(firms.value(QStringLiteral("CODICE"))), problems);
            if (!problems.isEmpty())
                return refused();
            if (!w.writeRecord(r))
                return writeFailed();
            pump();
        }
        // Cursor errors are checked after each request's child records, attributed to that
        // request.
        const QString why = readError();
        if (!why.isEmpty())
            return failed(why, true);
        pump();
        progress.setDone(++done);
    }
    current = nullptr;
    // An error that appears after the last request belongs to no request.
    const QString why = readError();
    if (!why.isEmpty())
        return failed(why, false);
    // The trailer uses record type "9" where the header uses "0"; flush must also succeed before
    // the outcome is Complete.
    if (!w.writeRecord(RecordTesta(QStringLiteral("9"), dm.EnteSettings, int(anno.toLongLong()))) || !w.flush())
        return writeFailed();
    return Outcome::Complete;
}

// The lines of the validator's findings that a message shows: the first few, and how many more.
QString validatorFinding(const TransmissionValidator& v)
{
    // With 13 findings, the message shows the first 10 and then "... e altri 3 problemi.".
    constexpr int kShown = 10;
    const QStringList lines = v.problemLines();
    QString text = kNotValid + QLatin1Char('\n') + lines.mid(0, kShown).join(QLatin1Char('\n'));
    if (lines.size() > kShown)
        text += QLatin1Char('\n') + QStringLiteral("... e altri %1 problemi.").arg(lines.size() - kShown);
    return text;
}

} // namespace

void SegnalaIncompletezza(const QString& numeroProtocollo, const QString& kind)
{
    ui().warning(incompletezzaMessage(numeroProtocollo, kind));
}

void EliminaLegamiOrfani(Tdm& dm)
{
    struct Orphans
    {
        const char* sql;
        Table* view;
    };
    // Each statement removes link rows whose party or company reference is null.
    const Orphans statements[] = {
        {"delete from BENEFICIARI where (ID_RICHIEDENTE IS NULL)", &dm.ttBENEFICIARI},
        {"delete from MDIMPR where (ID_IMPRESA IS NULL)", &dm.ttMDIMPR},
        {"delete from MDPROF where (ID_PROFESSIONISTA IS NULL)", &dm.ttMDPROF},
    };
    Connection& db = dm.db();
    for (const Orphans& o : statements) {
        // A failure is left alone: the statement runs again before the next file.
        if (db.exec(QString::fromLatin1(o.sql)) && db.changes() > 0 && o.view->isActive())
            o.view->refresh();
    }
}

bool ControlliPreliminari(Tdm& dm)
{
    // Built from the rows the open tables hold at this moment, not from the filing being written.
    TransmissionRules::RequestPrecheck current;
    current.idRichiedente = dm.ttRICHIESTE.integer(QStringLiteral("ID_RICHIEDENTE"));
    current.hasBeneficiary = !dm.ttBENEFICIARI.isEmpty();
    current.hasUnit = !dm.ttCATASTO.isEmpty();
    current.hasProfessional = !dm.ttMDPROF.isEmpty();
    const QStringList lines =
        TransmissionRules::enteProblems(dm.EnteSettings) + TransmissionRules::requestPrecheckProblems(current);
    if (lines.isEmpty())
        return true;
    QString text = kProblemsHeading + QLatin1Char('\n');
    for (const QString& l : lines)
        text += l + QLatin1Char('\n');
    ui().warning(text);
    return false;
}

TransmissionResult CreaFileTrasmissione(Tdm& dm, const TransmissionOptions& options)
{
    TransmissionResult result;
    // Without the required tables nothing is said, and the default result has no path and written
    // false.
    if (!dm.requireTables(Tdm::tableNames()))
        return result;
    // A server archive lost on the way has been told by the data module: nothing more is said,
    // and no file is written from what was read before.
    const ServerLossWatch lost(dm);

    EliminaLegamiOrfani(dm);

    QString error;
    // A true return leads to a yes/no question that defaults to No. A false return with an error
    // text aborts, and a false return with no text goes on.
    if (VerificaCodiciFiscali(dm, &error)) {
        if (ui().message(kProblemsTitle, kContinueQuestion, Interaction::Icon::Question,
                         Interaction::Yes | Interaction::No, Interaction::No) != Interaction::Yes)
            return result;
    } else if (!error.isEmpty()) {
        if (!lost.told())
            ui().error(error);
        return result;
    }

    Table& filing = dm.ttDENUNCE;
    // Without a current filing row, idDenuncia stays null and requests stays zero, which leads to
    // the "no requests" notice.
    const bool onFiling = filing.isActive() && filing.recNo() >= 0 && !filing.eof();
    const QVariant idDenuncia = onFiling ? filing.value(QStringLiteral("ID_DENUNCIA")) : QVariant();
    qlonglong requests = 0;
    if (!idDenuncia.isNull()) {
        const QVariant n =
            dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM RICHIESTE WHERE ID_DENUNCIA = ?"), {idDenuncia});
        // An invalid count is treated as a failure only when the connection also reports an error;
        // otherwise it counts as zero.
        if (!n.isValid() && dm.db().error().isError()) {
            if (!lost.told())
                ui().error(dm.db().error().text);
            return result;
        }
        requests = n.toLongLong();
    }
    if (requests == 0) {
        ui().information(kNoRequests);
        return result;
    }

    const QVariant anno = filing.value(QStringLiteral("ANNO"));
    const QString folder = dm.ProgramFolder() + QStringLiteral("Trasmissioni");
    // For example, year 2007 with progressive 3 gives ZOL_2007_3.txt.
    const QString name =
        QStringLiteral("ZOL_%1_%2.txt").arg(anno.toLongLong()).arg(filing.integer(QStringLiteral("PROGRESSIVO")));
    const QString path = folder + QLatin1Char('/') + name;
    // The path is set before anything is written, so results that stop later still carry it.
    result.path = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(folder)) {
        ui().error(QStringLiteral("Impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(folder)));
        return result;
    }

    // Written beside the final name, read back by the validator, and renamed over the final name
    // only when complete and valid: a stop or a failure leaves an earlier file as it was.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        ui().error(QStringLiteral("Impossibile creare il file %1:\n%2").arg(result.path, file.errorString()));
        return result;
    }

    // Run after the temporary file exists; QTemporaryFile removes that file when it leaves scope.
    if (!ControlliPreliminari(dm)) {
        file.close();
        if (!lost.told())
            ui().information(kCancelled);
        return result;
    }

    QList<Message> messages;
    QString failure;
    Outcome outcome;
    {
        BusyCursor busy;
        // An optional filter wraps the file, and the writer writes through the filter when there
        // is one.
        std::unique_ptr<QIODevice> filter = options.outputFilter ? options.outputFilter(&file) : nullptr;
        TransmissionWriter writer(filter ? filter.get() : static_cast<QIODevice*>(&file));
        outcome = writeRecords(dm, idDenuncia, anno, requests, writer, &messages, &failure);
        // The filter is destroyed before the file is synced and read back.
        filter.reset();
        // A lost server archive overrides any outcome and discards the collected messages.
        if (lost.told()) {
            messages.clear();
            outcome = Outcome::Failed;
        }
        if (outcome == Outcome::Complete && !platform::syncToDisk(file, &failure)) {
            failure = QStringLiteral("Scrittura del file non riuscita: %1").arg(failure);
            outcome = Outcome::Failed;
        }
        if (outcome == Outcome::Complete) {
            TransmissionValidator validator;
            // The validator reads back the same open temporary file from its start.
            if (!file.seek(0) || !validator.validate(&file)) {
                failure = QStringLiteral("Rilettura del file non riuscita: %1")
                              .arg(validator.errorString().isEmpty() ? file.errorString() : validator.errorString());
                outcome = Outcome::Failed;
            } else if (!validator.isValid()) {
                messages.append({validatorFinding(validator), Interaction::Icon::Warning});
                outcome = Outcome::Stopped;
            }
        }
        file.close();
        QString why;
        // The rename happens after close, and a failure becomes a Stopped message rather than a
        // write error.
        if (outcome == Outcome::Complete && !platform::replaceFile(file.fileName(), path, &why)) {
            messages.append(
                {QStringLiteral("Impossibile creare il file %1:\n%2").arg(result.path, why), Interaction::Icon::Error});
            outcome = Outcome::Stopped;
        }
        // Only a complete file is kept. On any other outcome the temporary file is deleted at the
        // end of the block, and an earlier file under the final name stays as it was.
        if (outcome == Outcome::Complete)
            file.setAutoRemove(false);
    }
    // Shown only now, after the busy cursor has ended.
    for (const Message& m : messages)
        ui().message(QString(), m.text, m.icon, Interaction::Ok, Interaction::Ok);
    if (outcome == Outcome::Failed && !lost.told())
        ui().error(kWriteError + QLatin1Char('\n') + failure);
    if (outcome != Outcome::Complete)
        return result;

    // The file is already in place at this point; if the filing row cannot be updated, the edit is
    // cancelled and written stays false.
    if (!(filing.edit() && filing.setValue(QStringLiteral("NOME_FILE"), result.path) &&
          filing.setValue(QStringLiteral("STATO"), QStringLiteral("C")) && filing.post())) {
        const QString why = filing.errorString();
        filing.cancel();
        if (!lost.told())
            ui().error(why);
        return result;
    }
    result.written = true;
    ui().information(kCreatedLine1 + QLatin1Char('\n') + result.path + QLatin1Char('\n') + kCreatedLine3);
    ui().openUrl(QUrl::fromLocalFile(folder));
    return result;
}

} // namespace zol
