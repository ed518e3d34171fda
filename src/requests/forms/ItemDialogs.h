#pragma once

#include <QObject>

#include <memory>

namespace zol {

class Tdm;
class TdlgBeneficiario;
class TdlgItemImpresa;
class TdlgItemProf;

// The three item dialogs of the request editor, made at their first use and kept as long as the
// data module, so that each use finds the dialog as the previous one left it (the company
// dialog keeps the code typed in its search field).
class ItemDialogs : public QObject
{
    Q_OBJECT
public:
    static ItemDialogs& of(Tdm& dm);
    ~ItemDialogs() override;

    TdlgBeneficiario& beneficiario();
    TdlgItemProf& professionista();
    TdlgItemImpresa& impresa();

private:
    explicit ItemDialogs(Tdm& dm);
    Tdm& m_dm;
    std::unique_ptr<TdlgBeneficiario> m_beneficiario;
    std::unique_ptr<TdlgItemProf> m_professionista;
    std::unique_ptr<TdlgItemImpresa> m_impresa;
};

} // namespace zol
