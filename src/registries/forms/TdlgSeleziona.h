#pragma once

#include <QDialog>

class QPushButton;

namespace zol {

class DataGrid;
class RegistryListModel;
class Tdm;

// "Selezione...": a whole registry in alphabetical order of name, to choose one entry from, for
// the kind ('R' applicants, 'P' professionals, anything else companies). The list holds only the
// keys in their order and reads the rows it shows (RegistrySearch::selectionList), so that it
// opens at once on any registry. "Seleziona" (or a double click, or Enter on the list) closes it
// as accepted with the chosen entry; on an empty list it does nothing. "Aggiorna" (F5) reads the
// list again, with what other clerks committed, on the same entry. "Annulla", Escape and the
// close box give a rejected dialog.
class TdlgSeleziona : public QDialog
{
    Q_OBJECT
public:
    TdlgSeleziona(Tdm& dm, QChar kind, QWidget* parent = nullptr);

    // The chosen entry, valid after an accepted close.
    qlonglong chosenId() const { return m_id; }
    qlonglong chosenIdComune() const { return m_idComune; }

    DataGrid* GridSel;
    QPushButton* bSeleziona;
    QPushButton* bAggiorna;
    QPushButton* bAnnulla;

public slots:
    void GridSelDblClick();
    void bAggiornaClick();

protected:
    void done(int result) override;

private:
    Tdm& m_dm;
    QChar m_kind;
    RegistryListModel* m_list;
    qlonglong m_id = 0;
    qlonglong m_idComune = 0;
};

} // namespace zol
