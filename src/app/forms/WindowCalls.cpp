/*
 * Fills the call table that filingWindowCalls() returns with the request-entry, filing-check,
 * print and transmission-file routines; print and transmission are wrapped in lambdas that take
 * the data module.
 */
#include "app/forms/WindowCalls.h"

#include "filings/forms/FilingWindowCalls.h"
#include "reports/PrintRoutines.h"
#include "requests/forms/RequestEntry.h"
#include "transmission/TransmissionFile.h"
#include "transmission/forms/TdlgVerifica.h"

namespace zol {

void connectWindowCalls()
{
    FilingWindowCalls& filing = filingWindowCalls();
    filing.chooseRequestType = &ChooseRequestType;
    filing.editRequest = &EditRichiesta;
    filing.checkFiling = &ShowVerificaDenuncia;
    filing.printFiling = [](Tdm& dm) { PrintDenuncia(dm); };
    filing.createTransmissionFile = [](Tdm& dm) { CreaFileTrasmissione(dm); };
}

} // namespace zol
