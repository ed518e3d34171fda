/*
 * Keeps each code as item data beside its label; when setCode meets a code the list lacks, it
 * appends one extra row tracked by m_unknownRow, which dropUnknown removes once another code is
 * set or the user activates a different row.
 */
#include "forms/CodeCombo.h"

namespace zol {

CodeCombo::CodeCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(this, &QComboBox::activated, this, [this](int row) {
        // Activating the unknown row itself keeps it, so code() still returns the stored code.
        if (row != m_unknownRow)
            dropUnknown();
        emit codeChosen(code());
    });
}

void CodeCombo::setCodes(const CodeList& codes)
{
    clear();
    m_unknownRow = -1;
    for (const auto& [code, label] : codes)
        addItem(label, code);
    // No row is chosen after a refill, so code() is empty until setCode or the user picks one.
    setCurrentIndex(-1);
}

QString CodeCombo::code() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

QString CodeCombo::labelOf(const QString& code) const
{
    for (int i = 0; i < count(); ++i)
        if (i != m_unknownRow && itemData(i).toString() == code)
            return itemText(i);
    return {};
}

void CodeCombo::setCode(const QString& code)
{
    dropUnknown();
    const int row = findData(code);
    if (row >= 0) {
        setCurrentIndex(row);
        return;
    }
    if (code.isEmpty()) {
        setCurrentIndex(-1);
        return;
    }
    // An archive written by an older version, or by hand, may hold a code outside the list.
    addItem(QStringLiteral("%1 - codice non in elenco").arg(code), code);
    m_unknownRow = count() - 1;
    setCurrentIndex(m_unknownRow);
}

void CodeCombo::dropUnknown()
{
    if (m_unknownRow < 0)
        return;
    const int row = m_unknownRow;
    m_unknownRow = -1;
    const bool wasCurrent = currentIndex() == row;
    removeItem(row);
    if (wasCurrent)
        setCurrentIndex(-1);
}

} // namespace zol
