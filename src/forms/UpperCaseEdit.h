#pragma once

#include <QLineEdit>
#include <QValidator>

namespace zol {

// What the archive accepts from the keyboard: typed letters a-z become capitals (accented
// letters stay as typed, as the archive keeps them), and a character that Windows-1252 cannot
// hold is not taken (a paste that holds one is refused whole rather than changed silently).
// A pasted text of several lines becomes one line, its lines joined by a blank. Used by
// UpperCaseEdit and by the editable drop-downs (ComuneChooser).
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    explicit UpperCaseValidator(QObject* parent = nullptr, bool upperCase = true);
    State validate(QString& input, int& pos) const override;

private:
    bool m_upperCase;
};

// The text field of every form: names, codes and denominations typed in upper case, at most
// maxLength characters (the width of the archive column; 0 for no limit).
//
//     auto* cognome = new UpperCaseEdit(26);
//     cognome->setObjectName("ecognome");
//     grid->addWidget(fieldLabel("&Cognome", cognome), 0, 0);   // the label is its buddy
//     grid->addWidget(cognome, 0, 1);
//
// setUpperCase(false) keeps the case as typed (the Windows-1252 check stays).
class UpperCaseEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit UpperCaseEdit(int maxLength = 0, QWidget* parent = nullptr);
    void setUpperCase(bool upperCase);
};

} // namespace zol
