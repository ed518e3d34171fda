#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zol {

class DataGrid;
class Tdm;
class UpperCaseEdit;

// "Ricerca in anagrafica": finds applicants, professionals or companies by the beginning of their
// name or of their code, and opens the editor of the entry double-clicked in the result. The
// result is the data module's query Q1; it stays for further double clicks until "Pulisci", a new
// search or the next opening.
class TdlgRicerca : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgRicerca(Tdm& dm, QWidget* parent = nullptr);

    QRadioButton* rbRichiedente;
    QRadioButton* rbProfessionista;
    QRadioButton* rbImpresa;
    UpperCaseEdit* ecognome;
    UpperCaseEdit* ecodfisc;
    QPushButton* bCerca;
    QPushButton* bPulisci;
    QPushButton* bChiudi;
    QLabel* lblTrovati;
    DataGrid* gridRisultati;

public slots:
    void bCercaClick();
    void bPulisciClick();
    void gridDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QChar kind() const;
    Tdm& m_dm;
    QButtonGroup* m_group;
};

} // namespace zol
