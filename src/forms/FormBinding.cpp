/*
 * Keeps a list of bindings, each one a field name with two closures: one shows a value in a
 * widget, the other reads the widget back. load() and store() walk this list in the order the
 * fields were bound, through the data set's value() and setValue(). The widgets are captured as
 * raw pointers, so load() and store() may run only while those widgets exist. Date fields and the
 * municipality chooser read back a null QVariant when empty, so the data set receives a missing
 * value rather than an empty one.
 */
#include "forms/FormBinding.h"

#include "archive/Dataset.h"
#include "forms/CodeCombo.h"
#include "forms/ComuneChooser.h"
#include "forms/DateField.h"

#include <QCheckBox>
#include <QLineEdit>

namespace zol {

void FormBinding::bind(QLineEdit* edit, const QString& field)
{
    m_bindings.append(
        {field, [edit](const QVariant& v) { edit->setText(v.toString()); }, [edit] { return QVariant(edit->text()); }});
}

void FormBinding::bind(DateField* edit, const QString& field)
{
    m_bindings.append({field, [edit](const QVariant& v) { edit->setDate(v.toDate()); },
                       [edit]() -> QVariant {
                           const QDate d = edit->date();
                           // An empty field or a date that does not exist (31/02) is read back as
                           // null, not as an invalid QDate.
                           return d.isValid() ? QVariant(d) : QVariant();
                       }});
}

void FormBinding::bind(CodeCombo* combo, const QString& field)
{
    m_bindings.append({field, [combo](const QVariant& v) { combo->setCode(v.toString()); },
                       [combo] { return QVariant(combo->code()); }});
}

void FormBinding::bind(ComuneChooser* chooser, const QString& idField)
{
    m_bindings.append({idField,
                       [chooser](const QVariant& v) {
                           // A null id, or one that setComuneId does not find, empties the
                           // chooser.
                           if (v.isNull() || !chooser->setComuneId(v.toLongLong()))
                               chooser->clearComune();
                       },
                       [chooser]() -> QVariant {
                           const Comune c = chooser->comune();
                           return c.isValid() ? QVariant(c.id) : QVariant();
                       }});
}

void FormBinding::bind(QCheckBox* box, const QString& field, const QVariant& checkedValue,
                       const QVariant& uncheckedValue)
{
    m_bindings.append(
        {field,
         [box, checkedValue](const QVariant& v) {
             // Compared as strings, so a stored 1 matches a checkedValue of "1". Null or any other
             // value shows the box unchecked, and store() then writes uncheckedValue.
             box->setChecked(!v.isNull() && v.toString() == checkedValue.toString());
         },
         [box, checkedValue, uncheckedValue] { return box->isChecked() ? checkedValue : uncheckedValue; }});
}

void FormBinding::load()
{
    for (const Binding& b : m_bindings)
        b.show(m_dataset.value(b.field));
}

bool FormBinding::store()
{
    // Cleared so the text of an earlier failure does not linger after a store that succeeds.
    m_error.clear();
    for (const Binding& b : m_bindings)
        if (!m_dataset.setValue(b.field, b.read())) {
            // Fields bound before the refused one are already written into the row in edit.
            m_error = m_dataset.errorString();
            return false;
        }
    return true;
}

} // namespace zol
