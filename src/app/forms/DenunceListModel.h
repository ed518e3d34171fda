#pragma once

#include "archive/DatasetModel.h"

namespace zol {

class Dataset;

// The main window's list of filings over the data module's view of DENUNCE: the year, the
// description and the state as an icon with its label. It follows the view's rows as they
// change.
class DenunceListModel : public DatasetModel
{
    Q_OBJECT
public:
    enum Column { ColAnno, ColDescrizione, ColStato, ColumnCount };

    explicit DenunceListModel(Dataset& denunce, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace zol
