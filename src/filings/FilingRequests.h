#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace zol {

class Query;
class Tdm;

// The operations of the filing window on whole requests: deletion with every detail row, and
// the copy of requests into another filing of the same year. Messages go through ui().

// Texts of the copy, as the user sees them.
namespace FilingRequestsText {
inline const QString kCopyDone =
    QStringLiteral("Operazione completata. Le richieste sono state copiate nella denuncia selezionata");
inline const QString kCopyFailed =
    QStringLiteral("Si è verificato un errore durante la copia. L'operazione è stata annullata.");
inline const QString kNoSelection =
    QStringLiteral("Non vi sono richieste selezionate. Per selezionare una richiesta cliccare sulla riga "
                   "corrispondente tenendo premuto il tasto CTRL");
inline const QString kDeleteQuestion = QStringLiteral(
    "Si è scelto di eliminare la richiesta selezionata. Si vuole realmente eseguire questa operazione?");
inline const QString kDeleteTitle = QStringLiteral("Richiesta conferma");
inline const QString kDeleteFailed =
    QStringLiteral("Non è stato possibile eliminare la richiesta: l'archivio è rimasto com'era.");
} // namespace FilingRequestsText

// Deletes the beneficiary links, professional links, company links and cadastral units of the
// current request (ttRICHIESTE), in that order, one statement each. The registries are never
// touched. Runs inside the caller's transaction; false with *error at the first statement that
// fails (the caller rolls back).
bool DeleteRichiestaDetails(Tdm& dm, QString* error = nullptr);

// Deletes the current request with its details, all or nothing, in one transaction. On a failure
// everything is rolled back, the user is told why, and the request stays in the list. False
// also when a transaction is already open or there is no current request.
bool DeleteRichiesta(Tdm& dm);

// Copies the current request (ttRICHIESTE) into the filing target: a new request with its own
// id and the same type, applicant, codes, protocol, dates and address, and copies of its
// beneficiary links, cadastral units, professional links and company links. The values of a new
// request (creation date, transmission number, parent) are not given to the copy. Runs inside
// the caller's transaction; false with *error on a failure of the archive.
bool CopyRichiesta(Tdm& dm, qlonglong target, QString* error = nullptr);

// Copies the requests with the given ids into the filing target in one transaction: either every
// one arrives with all its rows, or none does. progress(done) follows each request, and the
// windows repaint meanwhile. On success tells "Operazione completata..."; on a failure rolls back
// and tells that the copy was cancelled, then the reason. The source filing is never changed.
bool CopyRichieste(Tdm& dm, const QList<qlonglong>& requestIds, qlonglong target,
                   const std::function<void(int done)>& progress = {});

// Fills q with the filings a request of the current filing can be copied into: every other
// filing of the same year, whatever its state, by number, with the fields ID_DENUNCIA, ANNO,
// DESCRIZIONE and PROGRESSIVO. False (with q.errorString()) when the archive could not be read.
bool openCopyTargets(Tdm& dm, Query& q);

} // namespace zol
