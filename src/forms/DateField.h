#pragma once

#include <QDate>
#include <QLineEdit>

namespace zol {

// A date typed in the Italian form dd/mm/yyyy, which may also be left empty (a missing date).
// The field shows the form as "__/__/____" and takes digits only; a date that does not exist
// (31/02/2008) is shown in red, and isAcceptable() tells the editor's check about it.
//
//     auto* dataInizio = new DateField;
//     dataInizio->setObjectName("eDataInizio");
//     dataInizio->setDate(dm.ttRICHIESTE.value("DATA_INIZIO").toDate());   // null: empty
//     ...
//     if (!dataInizio->isAcceptable()) problems += "Data inizio lavori non valida\n";
//     dm.ttRICHIESTE.setValue("DATA_INIZIO", dataInizio->date());        // null date: missing
class DateField : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    // The date shown; a null QDate when the field is empty or holds no real date.
    QDate date() const;
    // Shows a date; a null or invalid one empties the field.
    void setDate(const QDate& date);
    void clearDate() { setDate(QDate()); }
    // No digit typed.
    bool isEmpty() const;
    // Empty, or a real date: what an editor may store.
    bool isAcceptable() const;

    static QString format() { return QStringLiteral("dd/MM/yyyy"); }

signals:
    void dateEdited();

private:
    void showValidity();
    bool m_invalidShown = false;
};

} // namespace zol
