/*
 * Keeps a field's text on one line, encodable in Windows-1252 and, when asked, in capitals;
 * UpperCaseEdit installs a fresh validator whenever the case rule changes.
 */
#include "forms/UpperCaseEdit.h"

#include "archive/Cp1252.h"

#include <QRegularExpression>

namespace zol {

UpperCaseValidator::UpperCaseValidator(QObject* parent, bool upperCase) : QValidator(parent), m_upperCase(upperCase) {}

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const
{
    // A text of several lines pasted into a one-line field becomes one line, its lines joined
    // by a blank.
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r'))) {
        // Example: "ROSSI \r\nMARIO\n" loses its trailing break, then the inner break and the
        // blank before it become a single blank, giving "ROSSI MARIO".
        static const QRegularExpression ends(QStringLiteral("^[\r\n]+|[\r\n]+$"));
        static const QRegularExpression breaks(QStringLiteral("[ \t]*[\r\n]+[ \t]*"));
        input.remove(ends);
        input.replace(breaks, QStringLiteral(" "));
        // Removing breaks shortens the text, so the cursor is kept within it.
        pos = qMin(pos, int(input.size()));
    }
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
