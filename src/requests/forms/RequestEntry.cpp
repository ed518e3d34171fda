// Placeholder until the request editor lands: the type chooser and the editor say that request
// entry is not available, and the editor rolls back the transaction its caller began, so that
// nothing is left half stored. The request editor replaces this file.
#include "requests/forms/RequestEntry.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"

namespace zol {

bool ChooseRequestType(Tdm&, QWidget*)
{
    ui().information(QStringLiteral("L'inserimento delle richieste non è ancora disponibile."));
    return false;
}

void EditRichiesta(Tdm& dm, QWidget*)
{
    ui().information(QStringLiteral("L'inserimento delle richieste non è ancora disponibile."));
    if (Table* richieste = dm.view(QStringLiteral("RICHIESTE")))
        richieste->cancel();
    if (dm.InTransaction())
        dm.Rollback();
}

} // namespace zol
