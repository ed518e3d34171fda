#include "forms/UpperCaseEdit.h"

#include "archive/Cp1252.h"

namespace zol {

UpperCaseValidator::UpperCaseValidator(QObject* parent, bool upperCase) : QValidator(parent), m_upperCase(upperCase) {}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const
{
    if (!Cp1252::canEncode(input))
        return Invalid;
    if (m_upperCase)
        for (QChar& c : input)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - ('a' - 'A'));
    return Acceptable;
}

UpperCaseEdit::UpperCaseEdit(int maxLength, QWidget* parent) : QLineEdit(parent)
{
    if (maxLength > 0)
        setMaxLength(maxLength);
    setValidator(new UpperCaseValidator(this));
}

void UpperCaseEdit::setUpperCase(bool upperCase)
{
    delete validator();
    setValidator(new UpperCaseValidator(this, upperCase));
}

} // namespace zol
