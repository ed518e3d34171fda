#include "forms/DateField.h"

namespace zol {

DateField::DateField(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
    const QFontMetrics fm(font());
    setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    setMaximumWidth(fm.horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
    connect(this, &QLineEdit::textChanged, this, &DateField::showValidity);
    connect(this, &QLineEdit::textEdited, this, &DateField::dateEdited);
}

bool DateField::isEmpty() const
{
    for (const QChar c : text())
        if (c.isDigit())
            return false;
    return true;
}

QDate DateField::date() const
{
    if (isEmpty())
        return {};
    // With the mask, blanks stand where nothing was typed: "1_/02/2008" is no date.
    return QDate::fromString(text(), format());
}

bool DateField::isAcceptable() const
{
    return isEmpty() || date().isValid();
}

void DateField::setDate(const QDate& date)
{
    if (date.isValid())
        setText(date.toString(format()));
    else
        clear();
}

void DateField::showValidity()
{
    // Only a date typed whole can be told wrong; one still being typed is not.
    int digits = 0;
    for (const QChar c : text())
        digits += c.isDigit() ? 1 : 0;
    const bool show = digits == 8 && !date().isValid();
    if (show == m_invalidShown)
        return;
    m_invalidShown = show;
    setStyleSheet(show ? QStringLiteral("color: #c00000;") : QString());
    setToolTip(show ? QStringLiteral("Data inesistente: scrivere la data come gg/mm/aaaa.") : QString());
}

} // namespace zol
