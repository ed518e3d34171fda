#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace zol {

class CodeCombo;
class ComuneChooser;
class Dataset;
class DateField;

// Carries values between an editor's fields and the current row of a data set of the data
// module: load() shows the row, store() writes the fields into the row that the caller has put
// in edit (an editor never posts: its caller posts or cancels, see docs/window-conventions.md).
//
//     m_binding.bind(ecognome, "PERS_COGNOME");
//     m_binding.bind(edatanascita, "PERS_DNASCITA");
//     m_binding.bind(ecomune, "ID_COMUNE");
//     ...
//     void FormShow() { m_binding.load(); }
//     void bSalvaClick() {
//         if (!problems().isEmpty()) { ...; return; }
//         if (!m_binding.store()) { ui().error(m_binding.errorString()); return; }
//         accept();
//     }
class FormBinding
{
public:
    explicit FormBinding(Dataset& dataset) : m_dataset(dataset) {}

    void bind(QLineEdit* edit, const QString& field);
    void bind(DateField* edit, const QString& field);
    void bind(CodeCombo* combo, const QString& field);
    // The id of the municipality (COMUNI.ID); none chosen stores a missing value.
    void bind(ComuneChooser* chooser, const QString& idField);
    void bind(QCheckBox* box, const QString& field, const QVariant& checkedValue, const QVariant& uncheckedValue);

    // Shows the current row (the row being edited while the data set is in edit).
    void load();
    // Writes every field into the row in edit; false at the first value the data set refuses,
    // with errorString() naming the field.
    bool store();
    QString errorString() const { return m_error; }

private:
    struct Binding
    {
        QString field;
        std::function<void(const QVariant&)> show;
        std::function<QVariant()> read;
    };
    Dataset& m_dataset;
    QList<Binding> m_bindings;
    QString m_error;
};

} // namespace zol
