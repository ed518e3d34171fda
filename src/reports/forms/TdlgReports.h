#pragma once

#include "reports/RequestsReport.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zol {

class Tdm;

// "Stampa rapporto": the requests of every filing chosen by year, kind of request and
// participants, printed as a list ("richieste_elenco.frf") or in detail
// ("richieste_dettaglio.frf"). Each showing starts from report type E, every year, every kind
// and no participant; the applicant's role keeps its last choice. The dialog stays open after
// each print. Delete clears a participant drop-down.
class TdlgReports : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgReports(Tdm& dm, QWidget* parent = nullptr);

    // The choices as the dialog holds them now.
    RequestsReportChoices choices() const;

    void bEseguiClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void loadChoices();
    void professionalChanged();

    Tdm& m_dm;
    QButtonGroup* m_tipoReport = nullptr;
    QComboBox* m_anno = nullptr;
    QButtonGroup* m_tipoRichieste = nullptr;
    QComboBox* m_richiedente = nullptr;
    QRadioButton* m_comeRichiedente = nullptr;
    QRadioButton* m_comeBeneficiario = nullptr;
    QComboBox* m_professionista = nullptr;
    QLineEdit* m_nomeProfessionista = nullptr;
    QComboBox* m_impresa = nullptr;
    QPushButton* m_esegui = nullptr;
};

// The main window's "Reports": the one report dialog of the program, made at its first use
// and kept with parent, shown modally.
void ShowReports(Tdm& dm, QWidget* parent);

} // namespace zol
