#include "requests/forms/RequestEntry.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "requests/forms/TdlgRichiesta.h"
#include "requests/forms/TdlgSelTipo.h"

namespace zol {

bool ChooseRequestType(Tdm& dm, QWidget* parent)
{
    TdlgSelTipo dlg(dm, parent);
    return dlg.exec() == QDialog::Accepted;
}

void EditRichiesta(Tdm& dm, QWidget* parent)
{
    {
        TdlgRichiesta dlg(dm, parent);
        dlg.exec();
    }
    // The editor ends its transaction by every way out; should it ever not, nothing of it stays.
    if (dm.InTransaction()) {
        dm.ttRICHIESTE.cancel();
        dm.Rollback();
    }
}

} // namespace zol
