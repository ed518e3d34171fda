/*
 * Keeps one set of item dialogs for each data module. The set is a child QObject of the module,
 * found again by of() through findChild, and each dialog is created on its first request. The
 * unique_ptrs delete the dialogs together with this object.
 */
#include "requests/forms/ItemDialogs.h"

#include "archive/Tdm.h"
#include "requests/forms/TdlgBeneficiario.h"
#include "requests/forms/TdlgItemImpresa.h"
#include "requests/forms/TdlgItemProf.h"

namespace zol {

ItemDialogs::ItemDialogs(Tdm& dm) : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("itemDialogs"));
}

ItemDialogs::~ItemDialogs() = default;

ItemDialogs& ItemDialogs::of(Tdm& dm)
{
    // Only direct children are searched, so this finds the ItemDialogs that a previous call
    // attached to this dm.
    if (auto* d = dm.findChild<ItemDialogs*>(QString(), Qt::FindDirectChildrenOnly))
        return *d;
    // The constructor makes dm the parent, so dm owns the new object and deletes it.
    return *new ItemDialogs(dm);
}

TdlgBeneficiario& ItemDialogs::beneficiario()
{
    if (!m_beneficiario)
        m_beneficiario = std::make_unique<TdlgBeneficiario>(m_dm);
    return *m_beneficiario;
}

TdlgItemProf& ItemDialogs::professionista()
{
    if (!m_professionista)
        m_professionista = std::make_unique<TdlgItemProf>(m_dm);
    return *m_professionista;
}

TdlgItemImpresa& ItemDialogs::impresa()
{
    if (!m_impresa)
        m_impresa = std::make_unique<TdlgItemImpresa>(m_dm);
    return *m_impresa;
}

} // namespace zol
