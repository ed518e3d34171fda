#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zol {

// The masked box that asks a password: a prompt, a field that shows no character typed, "OK"
// and "Annulla". The password goes back to the caller only; nothing here keeps it.
class TdlgPassword : public QDialog
{
    Q_OBJECT
public:
    TdlgPassword(const QString& title, const QString& prompt, QWidget* parent = nullptr);

    QString password() const;

private:
    QLabel* m_prompt;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace zol
