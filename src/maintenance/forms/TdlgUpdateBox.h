#pragma once

#include "maintenance/UpdateCheck.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zol {

// "Aggiornamento via Internet": "Avvia Verifica" runs the update check (UpdateCheck), the bar
// follows the file being read; "Uscita" stops a check that is running and closes. When the
// checked setup has been handed to the system the dialog closes by itself and setupLaunched()
// tells the caller to end the program.
class TdlgUpdateBox : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgUpdateBox(QWidget* parent = nullptr);

    UpdateCheck& check() { return *m_check; }
    bool setupLaunched() const { return m_check->outcome() == UpdateCheck::Outcome::SetupLaunched; }

public slots:
    void bVerificaClick();

protected:
    void reject() override;

private:
    void finished(UpdateCheck::Outcome outcome);

    UpdateCheck* m_check = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* bVerifica = nullptr;
    QPushButton* bUscita = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace zol
