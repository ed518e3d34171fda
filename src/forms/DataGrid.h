#pragma once

#include <QTableView>

namespace zol {

class Dataset;
class DatasetBinder;
class DatasetModel;

// The grid of every list window and detail list: the rows of a data set of the data module,
// the chosen fields as columns. It never copies the rows (a model reads the data set as the
// view paints), so a registry of 100,000 rows opens at once; rows added or removed are signalled
// one by one, so the grid keeps its selection and scroll position; its current row is the data
// set's current row, both ways (DatasetBinder). Clicking a column heading sorts the data set by
// that field (again: the other way round); Enter or a double click on a row emits rowActivated.
//
//     m_grid = new DataGrid;
//     m_grid->setObjectName("gridRichiedenti");
//     m_grid->setAccessibleName("Elenco dei richiedenti");
//     m_grid->setDataset(&m_dm.ttRICHIEDENTI, {"PERS_CF", "CDENOM", "lkCOMUNE"},
//                        {"Codice fiscale", "Cognome e nome / Denominazione", "Comune"});
//     m_grid->setColumnWidths({150, 320});
//     connect(m_grid, &DataGrid::rowActivated, this, &TfrmRichPers::bModificaClick);
//
// The grid is read-only; with setMultiSelection(true) the user selects several rows with Shift
// and Ctrl, and selectedRows() gives them in the data set's order.
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // fields empty: every field of the data set. The grid's model is made here.
    void setDataset(Dataset* dataset, const QStringList& fields = {}, const QStringList& headers = {});
    Dataset* dataset() const;
    // A grid over a model of its own instead of a data set (a registry list that reads only the
    // rows it shows): a heading click calls the model's sort(), and the current row stays on its
    // entry. The grid does not take ownership.
    void setListModel(QAbstractItemModel* model);
    DatasetModel* datasetModel() const { return m_model; }

    // Widths in pixels of the first columns; the last column takes the rest of the grid.
    void setColumnWidths(const QList<int>& widths);
    void setSortable(bool sortable);
    void setMultiSelection(bool multi);
    // The selected rows of the data set, in ascending order (the current row when none is selected).
    QList<int> selectedRows() const;

signals:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void headingClicked(int column);

    DatasetModel* m_model = nullptr;
    DatasetBinder* m_binder = nullptr;
    bool m_sortable = true;
};

} // namespace zol
