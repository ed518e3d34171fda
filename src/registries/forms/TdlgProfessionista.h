#pragma once

#include "registries/forms/RegistryForms.h"

namespace zol {

class CodeCombo;
class UpperCaseEdit;

// "Scheda Professionisti": the editor of a professional, on the current row of PROFESSIONISTI.
class TdlgProfessionista : public RegistryEditor
{
    Q_OBJECT
public:
    explicit TdlgProfessionista(Tdm& dm, QWidget* parent = nullptr);

    UpperCaseEdit* ecodfisc;
    UpperCaseEdit* ecognome;
    UpperCaseEdit* enome;
    CodeCombo* cbalbo;
    UpperCaseEdit* eprovalbo;
    UpperCaseEdit* eiscrizione;

protected:
    void FormShow() override;
    QString problems() const override;
};

} // namespace zol
