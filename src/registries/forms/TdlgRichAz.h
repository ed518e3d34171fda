#pragma once

#include "registries/forms/RegistryForms.h"

namespace zol {

class ComuneChooser;
class UpperCaseEdit;

// "Richiedente - Persona non Fisica": the editor of an applicant that is a company, a body or an
// association, on the current row of RICHIEDENTI. Its partita IVA is kept in PERS_CF.
class TdlgRichAz : public RegistryEditor
{
    Q_OBJECT
public:
    explicit TdlgRichAz(Tdm& dm, QWidget* parent = nullptr);

    UpperCaseEdit* ecf;
    UpperCaseEdit* edenominazione;
    ComuneChooser* ecomuneaz;

protected:
    QString problems() const override;
};

} // namespace zol
