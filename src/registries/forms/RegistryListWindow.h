#pragma once

#include "registries/RegistryLists.h"

#include <QDialog>

class QPushButton;

namespace zol {

class DataGrid;
class Table;
class Tdm;

// The frame of the three registry lists (TfrmRichPers, TfrmProfessionisti, TfrmImprese): a grid
// over the whole registry, sorted by one column when it opens (a click on a heading sorts by
// that column), and the toolbar "Nuovo", "Modifica ", "Elimina", "Stampa", "Aggiorna", "Uscita". A
// double click (or Enter) on a row does what "Modifica " does; "Aggiorna" (F5) reads the list
// again with what other clerks committed, on the same entry.
//
// The grid holds only the keys of the registry in its order and reads the rows it shows
// (RegistryListModel): a registry of 100,000 entries opens and sorts without reading them all.
// The table's view of the data module is put on the chosen entry when it is edited or deleted.
class RegistryListWindow : public QDialog
{
    Q_OBJECT
public:
    QPushButton* bNuovo;
    QPushButton* bModifica;
    QPushButton* bElimina;
    QPushButton* bStampa;
    QPushButton* bAggiorna;
    QPushButton* bUscita;
    DataGrid* grid;

public slots:
    void bNuovoClick();
    void bModificaClick();
    void bEliminaClick();
    void bStampaClick();
    void bAggiornaClick();

protected:
    RegistryListWindow(Tdm& dm, Table& table, const QString& name, const QString& title, const QString& page,
                       const QString& gridName, const QString& gridAccessibleName,
                       const RegistryLists::Definition& list, const QList<int>& widths, QWidget* parent);
    void showEvent(QShowEvent* event) override;

    // The registry's own operations.
    virtual bool editCurrent() = 0;
    virtual bool deleteCurrent(qlonglong id) = 0;
    virtual bool print() = 0;
    virtual QString keyField() const = 0;

    Tdm& m_dm;
    Table& m_table;

private:
    void updateButtons();
    // The key of the grid's current row; 0 when there is none.
    qlonglong currentKey() const;
    // Reads the list again and makes current the row of key (or, when it is gone, the row at
    // the same place); the grid keeps its scroll position.
    void reloadList(qlonglong key, int row);
    // Puts the table's view on the entry of key; tells the user when the entry is gone.
    bool putTableOn(qlonglong key);
    // Reads the table's view again when the list has been read from the archive since (F5, the
    // window shown again): other clerks' entries are then edited, deleted and printed as stored.
    void freshenTable();

    RegistryListModel* m_list;
    int m_openingColumn = -1;
    bool m_opened = false;
    bool m_rereading = false;  // the table's view is read again: the list follows by itself
    bool m_tableStale = false; // the list is newer than the table's view
};

// "Anagrafica Richiedenti": applicants, both kinds.
class TfrmRichPers : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmRichPers(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_RICHIEDENTE"); }
};

// "Anagrafica Professionisti".
class TfrmProfessionisti : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmProfessionisti(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_PROFESSIONISTA"); }
};

// "Anagrafica Imprese": the seat's name and province come from COMUNI.
class TfrmImprese : public RegistryListWindow
{
    Q_OBJECT
public:
    explicit TfrmImprese(Tdm& dm, QWidget* parent = nullptr);

protected:
    bool editCurrent() override;
    bool deleteCurrent(qlonglong id) override;
    bool print() override;
    QString keyField() const override { return QStringLiteral("ID_IMPRESA"); }
};

} // namespace zol
