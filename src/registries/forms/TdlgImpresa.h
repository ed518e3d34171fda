#pragma once

#include "registries/forms/RegistryForms.h"

namespace zol {

class ComuneChooser;
class UpperCaseEdit;

// "Impresa esecutrice": the editor of an executing company, on the current row of IMPRESE.
class TdlgImpresa : public RegistryEditor
{
    Q_OBJECT
public:
    explicit TdlgImpresa(Tdm& dm, QWidget* parent = nullptr);

    UpperCaseEdit* edenominazione;
    UpperCaseEdit* epiva;
    ComuneChooser* ecomune;

protected:
    QString problems() const override;
};

} // namespace zol
