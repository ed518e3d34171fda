/*
 * Three helpers for labels and buttons. accessibleText strips mnemonic marks and a closing colon.
 * fieldLabel makes a label, sets it as the label's buddy, and names both label and field after
 * that text. setDefaultButton leaves one default push button in the button's window.
 */
#include "forms/FormLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zol {

QString accessibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // For example, "C.&A.P.:" becomes "C.A.P." and "R&&D" becomes "R&D"; a lone '&' at the
            // end is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                out += QLatin1Char('&');
            else
                continue;
            ++i;
            continue;
        }
        out += text.at(i);
    }
    // Trimmed before and after the chop, so "Nome :" becomes "Nome".
    out = out.trimmed();
    if (out.endsWith(QLatin1Char(':')))
        out.chop(1);
    return out.trimmed();
}

QLabel* fieldLabel(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    if (field) {
        field->setAccessibleName(accessibleText(text));
        // The text part of an editable drop-down is announced on its own when it has the focus.
        if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(accessibleText(text));
        // For example, a field named "eCognome" gets a label named "leCognome"; a field without a
        // name leaves its label unnamed.
        if (field->objectName().isEmpty() == false)
            label->setObjectName(QStringLiteral("l") + field->objectName());
    }
    return label;
}

void setDefaultButton(QPushButton* button)
{
    if (QWidget* window = button->window())
        for (QPushButton* other : window->findChildren<QPushButton*>())
            if (other != button && other->window() == window)
                other->setDefault(false);
    button->setAutoDefault(true);
    button->setDefault(true);
}

} // namespace zol
