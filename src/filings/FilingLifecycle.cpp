/*
 * Life cycle of the filings in DENUNCE, mostly acting on the current record of dm.ttDENUNCE. It
 * creates a new filing numbered after the others of its year, moves a filing to another year with
 * a new number, and reports the filing's file. It also maps the one-letter STATO codes to labels
 * and to refusals per operation. Both creating and changing year take their number from
 * NextProgressivo inside withFilingNumbers, which holds the numbering lock in a transaction so
 * concurrent clerks never get the same number. Failures are shown through ui(), except after a
 * lost server archive, which the data module has already reported.
 */
#include "filings/FilingLifecycle.h"

#include "interaction/Interaction.h"
#include "archive/ArchiveLocks.h"
#include "archive/Tdm.h"
#include "filings/FilingYears.h"

#include <QDate>
#include <QFileInfo>

#include <functional>

namespace zol {
namespace {

const QString kTitle = QStringLiteral("ZOL");
const QString kDenunce = QStringLiteral("DENUNCE");

void tell(const QString& text)
{
    ui().message(kTitle, text, Interaction::Icon::Information, Interaction::Ok, Interaction::Ok);
}

void refuse(const QString& text)
{
    ui().message(kTitle, text, Interaction::Icon::Warning, Interaction::Ok, Interaction::Ok);
}

// The message shows what failed on the first line and the archive's reason below it.
void archiveFailure(const Tdm& dm, const QString& what, const QString& why)
{
    // A server archive that went away has been told once, by the data module.
    if (dm.serverGone() || dm.db().error().serverLost)
        return;
    ui().error(what + QLatin1Char('\n') + why, kTitle);
}

// Runs body in a transaction that holds the numbering of the filings (the caller's transaction,
// when one is open): two clerks creating the next filing of a year at the same moment get one
// number each, the second clerk waiting and then reading what the first committed. body tells
// its own failures; a failure to start or end the transaction is told here under what.
bool withFilingNumbers(Tdm& dm, const QString& what, const std::function<bool()>& body)
{
    // own is true only when this function opened the transaction, so it alone commits or rolls
    // back. A caller's transaction is left open for the caller, even when body fails.
    const bool own = !dm.InTransaction();
    const ServerLossWatch lost(dm); // a lost server archive is told once, by the data module
    QString why;
    // Thanks to the short-circuit, the lock is taken only after the transaction has started. A
    // failure in either step rolls back a transaction opened here.
    if ((own && !startWriteTransaction(dm, &why)) || !lockForNumbering(dm, kDenunce, &why)) {
        if (own && dm.InTransaction())
            dm.Rollback();
        if (!lost.told())
            archiveFailure(dm, what, why);
        return false;
    }
    if (!body()) {
        if (own)
            dm.Rollback();
        return false;
    }
    // The commit error is read before Rollback, so the message shows why the commit failed.
    if (own && !dm.Commit()) {
        why = dm.errorString();
        dm.Rollback();
        if (!lost.told())
            archiveFailure(dm, what, why);
        return false;
    }
    return true;
}

// STATO of the current filing: "A" open, "C" file created, "T" transmitted, as statoLabel reads
// it.
QString stato(Tdm& dm)
{
    return dm.ttDENUNCE.text(QStringLiteral("STATO"));
}

} // namespace

QString descrizioneDenuncia(int progressivo, int anno)
{
    return QStringLiteral("Denuncia n. %1 / %2").arg(progressivo).arg(anno);
}

// Returns the highest PROGRESSIVO of the year plus one. Numbers 1, 2 and 5 give 6. A year with no
// filings has a NULL maximum, read as 0, so it gives 1. On a failed query, ok is false and 1 is
// returned, which callers treat as failure rather than as a number.
int NextProgressivo(Tdm& dm, int year, bool* ok)
{
    // A query of its own: the shared scratch queries may be in use by the caller.
    Query q(&dm, QStringLiteral("qNextProgressivo"));
    q.setSql(QStringLiteral("select MAX(PROGRESSIVO) from DENUNCE WHERE (ANNO = :anno)"));
    q.setParam(QStringLiteral("anno"), year);
    const bool asked = q.open() && !q.isEmpty();
    if (ok)
        *ok = asked;
    if (!asked)
        return 1;
    return int(q.valueAt(0, 0).toLongLong()) + 1;
}

namespace {

// Runs under the numbering lock, so the number read here cannot be taken by another clerk before
// the post. At most one open (STATO "A") filing per year is allowed; a second request is refused
// with a warning.
bool createNumbered(Tdm& dm, int year)
{
    Table& d = dm.ttDENUNCE;
    bool numbered = false;
    const int progressivo = NextProgressivo(dm, year, &numbered);
    if (!numbered) {
        archiveFailure(dm, QStringLiteral("Impossibile numerare la nuova denuncia."), dm.db().error().text);
        return false;
    }
    Query open(&dm, QStringLiteral("qDenunciaAperta"));
    open.setSql(QStringLiteral("select ID_DENUNCIA from DENUNCE where ANNO = :anno and STATO = :stato"));
    open.setParam(QStringLiteral("anno"), year);
    open.setParam(QStringLiteral("stato"), QStringLiteral("A"));
    if (!open.open()) {
        archiveFailure(dm, QStringLiteral("Impossibile creare la denuncia."), open.errorString());
        return false;
    }
    if (!open.isEmpty()) {
        refuse(QStringLiteral("Operazione annullata. E' probabile che esiste una denuncia ancora aperta per l'anno ") +
               QString::number(year));
        return false;
    }
    // A pending edit of the table is discarded so the new row is not mixed with it.
    if (d.isEditing())
        d.cancel();
    // The chain stops at its first failing step. The description follows the number, for example
    // "Denuncia n. 3 / 2024".
    const bool ok = d.append() && d.setValue(QStringLiteral("ANNO"), year) &&
                    d.setValue(QStringLiteral("DESCRIZIONE"), descrizioneDenuncia(progressivo, year)) &&
                    d.setValue(QStringLiteral("PROGRESSIVO"), progressivo) &&
                    d.setValue(QStringLiteral("DATA_CREAZIONE"), QDate::currentDate()) &&
                    d.setValue(QStringLiteral("STATO"), QStringLiteral("A")) && d.post();
    // The reason is read before cancel discards the unposted row.
    if (!ok) {
        const QString why = d.errorString();
        d.cancel();
        archiveFailure(dm, QStringLiteral("Impossibile creare la denuncia per l'anno %1.").arg(year), why);
        return false;
    }
    return true;
}

} // namespace

bool CreateDenuncia(Tdm& dm, int year)
{
    // Missing tables stop the operation before any transaction is opened.
    if (!dm.requireTables({kDenunce}))
        return false;
    return withFilingNumbers(dm, QStringLiteral("Impossibile creare la denuncia per l'anno %1.").arg(year),
                             [&] { return createNumbered(dm, year); });
}

// The proposed year is the highest allowed one. The typed year must be a number, differ from the
// current one and lie within FilingYears' range. The filing then gets the next number of its new
// year: filing 2 / 2023 moved to 2024, where 1 to 4 exist, becomes 5 / 2024. No other filing is
// renumbered.
void ChangeYear(Tdm& dm)
{
    Table& d = dm.ttDENUNCE;
    if (!dm.requireTables({kDenunce}) || d.isEmpty())
        return;
    QString typed = QString::number(FilingYears::highestYear);
    if (!ui().inputBox(QStringLiteral("Cambia anno in:"), QStringLiteral("Cambio anno"), typed))
        return;
    bool isNumber = false;
    const int year = typed.trimmed().toInt(&isNumber);
    if (!isNumber) {
        refuse(QStringLiteral("L'anno inserito non è valido"));
        return;
    }
    // The year is compared with the current filing's own year.
    if (year == d.integer(QStringLiteral("ANNO"))) {
        refuse(typed + QStringLiteral(" è già l'anno di questa denuncia"));
        return;
    }
    if (year > FilingYears::highestYear || year < FilingYears::lowestYear) {
        refuse(QStringLiteral("Anno non consentito"));
        return;
    }
    const bool changed = withFilingNumbers(dm, QStringLiteral("Impossibile cambiare l'anno della denuncia."), [&] {
        bool numbered = false;
        const int progressivo = NextProgressivo(dm, year, &numbered);
        if (!numbered) {
            archiveFailure(dm, QStringLiteral("Impossibile numerare la denuncia."), dm.db().error().text);
            return false;
        }
        // The edit fails as a whole: if any step fails, the edit is cancelled and the transaction
        // rolled back by withFilingNumbers.
        const bool ok = d.edit() && d.setValue(QStringLiteral("ANNO"), year) &&
                        d.setValue(QStringLiteral("PROGRESSIVO"), progressivo) &&
                        d.setValue(QStringLiteral("DESCRIZIONE"), descrizioneDenuncia(progressivo, year)) && d.post();
        if (!ok) {
            const QString why = d.errorString();
            d.cancel();
            archiveFailure(dm, QStringLiteral("Impossibile cambiare l'anno della denuncia."), why);
        }
        return ok;
    });
    if (!changed)
        return;
    // The confirmation shows the text as typed, before trimming.
    tell(QStringLiteral("L'anno è stato cambiato in: ") + typed);
}

void FileInfo(Tdm& dm)
{
    Table& d = dm.ttDENUNCE;
    if (!dm.requireTables({kDenunce}) || d.isEmpty())
        return;
    // An open filing has no file yet, so it is refused here with an information message.
    const QString refused = guardMessage(stato(dm), FilingOperation::FileInfo);
    if (!refused.isEmpty()) {
        tell(refused);
        return;
    }
    const QString path = d.text(QStringLiteral("NOME_FILE"));
    // There are three cases: no file recorded, the file present, or the recorded path no longer a
    // file on disk.
    if (path.isEmpty())
        tell(QStringLiteral("Nessun file associato alla denuncia"));
    else if (QFileInfo(path).isFile())
        tell(QStringLiteral("File: ") + path);
    else
        tell(QStringLiteral("File: ") + path + QStringLiteral(" (Il file è stato Rimosso!!!)"));
}

// An unknown or empty code gives an empty label.
QString statoLabel(const QVariant& stato)
{
    const QString s = stato.toString();
    if (s == QLatin1String("A"))
        return QStringLiteral("Aperta");
    if (s == QLatin1String("C"))
        return QStringLiteral("Creata");
    if (s == QLatin1String("T"))
        return QStringLiteral("Trasmessa");
    return {};
}

QString statoReportLabel(const QVariant& stato)
{
    const QString s = stato.toString();
    if (s == QLatin1String("A"))
        return QStringLiteral("Aperta");
    if (s == QLatin1String("C"))
        return QStringLiteral("File Creato");
    if (s == QLatin1String("T"))
        return QStringLiteral("Trasmessa");
    return {};
}

// An empty result means the operation is allowed. Only transmitted filings refuse new, edited or
// deleted requests, and only open filings refuse copying and file info. CreateFile, Print and
// ChangeYear are never refused here.
QString guardMessage(const QVariant& stato, FilingOperation operation)
{
    const QString s = stato.toString();
    switch (operation) {
    case FilingOperation::NewRequest:
        if (s == QLatin1String("T"))
            return QStringLiteral("Denuncia nello stato <Trasmesso>: operazione non consentita");
        break;
    case FilingOperation::EditRequest:
    case FilingOperation::DeleteRequest:
        if (s == QLatin1String("T"))
            return QStringLiteral("Denuncia nello stato <Trasmessa>: operazione non consentita");
        break;
    case FilingOperation::CopyRequests:
        if (s == QLatin1String("A"))
            return QStringLiteral(
                "Impossibile copiare le richieste da una denuncia ancora Aperta in una'altra denuncia");
        break;
    case FilingOperation::FileInfo:
        if (s == QLatin1String("A"))
            return QStringLiteral("La denuncia è ancora Aperta");
        break;
    case FilingOperation::CreateFile:
    case FilingOperation::Print:
    case FilingOperation::ChangeYear:
        break;
    }
    return {};
}

// Shows the refusal as a warning, then returns false, so callers simply stop.
bool checkFilingGuard(Tdm& dm, FilingOperation operation)
{
    const QString refused = guardMessage(stato(dm), operation);
    if (refused.isEmpty())
        return true;
    refuse(refused);
    return false;
}

} // namespace zol
