#pragma once

#include "archive/Query.h"

#include <QDialog>

class QPushButton;

namespace zol {

class DataGrid;
class Tdm;

// "Selezione Denuncia": the filing into which the selected requests of the current filing are
// copied. Lists every other filing of the same year by number ("Annualità", "Descrizione"), the
// highest current. "Seleziona" (or Enter, or a double click) chooses the current row; on an
// empty list it does nothing and the chooser stays open. "Aggiorna" (F5) reads the list again, with
// the filings other clerks made meanwhile. "Annulla" and Escape give up.
class TdlgSelDenuncia : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgSelDenuncia(Tdm& dm, QWidget* parent = nullptr);
    ~TdlgSelDenuncia() override;

    // Fills the list and tells the user what to do (or that there is nothing to choose), then
    // shows the chooser modally.
    int exec() override;
    // Fills the list and says what exec() says, without showing the chooser.
    void load();

    // The ID_DENUNCIA of the filing chosen; 0 until "Seleziona" chose one.
    qlonglong IdDenuncia = 0;

public slots:
    void bSelezionaClick();
    void bAggiornaClick();

protected:
    void done(int result) override;

private:
    Tdm& m_dm;
    Query m_query;
    DataGrid* m_list = nullptr;
    QPushButton* bSeleziona = nullptr;
    QPushButton* bAggiorna = nullptr;
    QPushButton* bAnnulla = nullptr;
};

} // namespace zol
