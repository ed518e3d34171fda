#pragma once

#include "transmission/VerificaDenuncia.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zol {

class MemTable;
class Tdm;

// The check of a whole filing ("Verifica"): every problem of every request of the filing, and
// what the creation of its file would report beyond the requests, in one list grouped as
// "Dati dell'Ente", "Richieste" (by protocol number) and "Anagrafica". Enter or a double click
// on a request's line opens that request in the editor; the list is checked again when the
// editor closes. The list can be printed or saved as PDF through the report preview. Nothing is
// written to the archive by the check itself.
class TdlgVerifica : public QDialog
{
    Q_OBJECT
public:
    TdlgVerifica(Tdm& dm, qlonglong idDenuncia, QWidget* parent = nullptr);
    ~TdlgVerifica() override;

    // Runs the check again and shows its outcome.
    void refresh();
    const FilingCheck& check() const { return m_check; }

    // The request of the current line (0 for none).
    qlonglong currentRequest() const;
    // Opens the request of the current line in the editor, then checks again.
    void openCurrentRequest();
    void print();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    bool locateRequest(qlonglong idRichiesta);

    Tdm& m_dm;
    qlonglong m_idDenuncia;
    FilingCheck m_check;
    MemTable* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_outcome = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_print = nullptr;
};

// Shows the check of the filing idDenuncia modally.
void ShowVerificaDenuncia(Tdm& dm, qlonglong idDenuncia, QWidget* parent);

} // namespace zol
