/*
 * Shows the DENUNCE dataset as three columns (year, description and state), whose field names are
 * handed to the base model in the order of the Column enum. data answers only display, centring
 * and icon roles; any other role or column gets an empty QVariant, so the view keeps its defaults.
 */
#include "app/forms/DenunceListModel.h"

#include "app/forms/Pictures.h"
#include "filings/FilingLifecycle.h"

namespace zol {

DenunceListModel::DenunceListModel(Dataset& denunce, QObject* parent) : DatasetModel(&denunce, parent)
{
    setColumns({QStringLiteral("ANNO"), QStringLiteral("DESCRIZIONE"), QStringLiteral("STATO")},
               {QStringLiteral("Anno"), QStringLiteral("Descrizione"), QStringLiteral("Stato")});
}

QVariant DenunceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (index.column()) {
    case ColAnno:
        if (role == Qt::DisplayRole)
            return value(index);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case ColDescrizione:
        if (role == Qt::DisplayRole)
            return value(index);
        break;
    // The label and the icon both come from the raw stored state code, not from each other.
    case ColStato: {
        if (role == Qt::DisplayRole)
            return statoLabel(value(index));
        if (role == Qt::DecorationRole)
            return pictures::stateIcon(value(index).toString());
        break;
    }
    default:
        break;
    }
    return {};
}

} // namespace zol
