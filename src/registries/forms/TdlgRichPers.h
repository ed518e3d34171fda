#pragma once

#include "registries/forms/RegistryForms.h"

class QToolButton;

namespace zol {

class CodeCombo;
class ComuneChooser;
class DateField;
class UpperCaseEdit;

// "Richiedente - Persona Fisica": the editor of an applicant who is a natural person, on the
// current row of RICHIEDENTI.
class TdlgRichPers : public RegistryEditor
{
    Q_OBJECT
public:
    explicit TdlgRichPers(Tdm& dm, QWidget* parent = nullptr);

    UpperCaseEdit* ecognome;
    UpperCaseEdit* enome;
    ComuneChooser* ecomune;
    DateField* edatanascita;
    CodeCombo* cbsesso;
    UpperCaseEdit* ecodfis;
    QToolButton* bCalcolaCF;

public slots:
    // The compute button of "Cod.Fis.": the codice fiscale from the data typed.
    void dxDBButtonEdit1ButtonClick();

protected:
    QString problems() const override;
};

} // namespace zol
