#pragma once

#include "forms/FormBinding.h"
#include "requests/forms/RequestPage.h"

class QToolButton;

namespace zol {

class CodeCombo;
class DateField;
class UpperCaseEdit;

// Page "Richiesta": the data of the request and of the property.
class PageRichiesta : public RequestPage
{
    Q_OBJECT
public:
    PageRichiesta(Tdm& dm, TdlgRichiesta& editor);
    QString title() const override { return QStringLiteral("Ric&hiesta"); }
    void load() override;
    bool writeBack() override;

    // The start date field in use (type '1') or not: erased and disabled.
    void setStartDateInUse(bool inUse);
    bool startDateInUse() const;
    QWidget* firstField() const;
    UpperCaseEdit* indirizzoField() const { return indirizzo; }

private:
    FormBinding m_binding;
    CodeCombo* cbTipologiaIntervento = nullptr;
    UpperCaseEdit* eNumeroProtocollo = nullptr;
    CodeCombo* cbTipologiaRichiesta = nullptr;
    QToolButton* bNoteCessazione = nullptr;
    DateField* eDataPresentazione = nullptr;
    DateField* data_inizio = nullptr;
    DateField* datafine = nullptr;
    UpperCaseEdit* indirizzo = nullptr;
};

} // namespace zol
