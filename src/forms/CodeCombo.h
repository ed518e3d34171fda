#pragma once

#include <QComboBox>
#include <QList>
#include <QPair>

namespace zol {

// A drop-down list over a code list: it shows the labels and stores the codes ("1- Proprietario"
// is shown, "1" is stored). The code is kept as item data and never read from the label or the
// position.
//
//     auto* qualifica = new CodeCombo;
//     qualifica->setObjectName("cbQualifica");
//     qualifica->setCodes({{"1", "1- Proprietario"}, {"2", "2- Usufruttuario"}});
//     qualifica->setCode(dm.ttRICHIESTE.text("QUALIFICA_RICHIEDENTE"));
//     ...
//     dm.ttRICHIESTE.setValue("QUALIFICA_RICHIEDENTE", qualifica->code());
//
// A list that may stay empty has an entry with the empty code (its label may be empty too).
// A stored code that the list does not know is neither lost nor changed: it is shown as
// "<code> - codice non in elenco" and code() gives it back until another entry is chosen.
class CodeCombo : public QComboBox
{
    Q_OBJECT
public:
    using CodeList = QList<QPair<QString, QString>>; // code, label

    explicit CodeCombo(QWidget* parent = nullptr);

    void setCodes(const CodeList& codes);
    // The chosen code; empty when nothing is chosen.
    QString code() const;
    // Chooses the entry of code; an empty code chooses the empty entry, or nothing.
    void setCode(const QString& code);
    // The label shown for a code (empty when the list does not know it).
    QString labelOf(const QString& code) const;

signals:
    // The user chose another entry.
    void codeChosen(const QString& code);

private:
    void dropUnknown();
    int m_unknownRow = -1;
};

} // namespace zol
