#pragma once

#include "requests/forms/LinkDialog.h"

class QLabel;

namespace zol {

class CodeCombo;

// "Scheda beneficiario": the beneficiary link of a request (BENEFICIARI), an applicant of the
// registry with the title under which it benefits.
class TdlgBeneficiario : public LinkDialog
{
    Q_OBJECT
public:
    explicit TdlgBeneficiario(Tdm& dm, QWidget* parent = nullptr);
    bool autosearchRich() { return autosearch(); }

protected:
    void showLink() override;
    bool storePending() override;
    QStringList problems() const override;
    void takeEntry(qlonglong id, qlonglong idComune) override;
    qlonglong createEntry(const QString& code, qlonglong* idComune) override;
    qlonglong chooseFromList(qlonglong* idComune) override;

private:
    QLabel* lCodFis = nullptr;
    QLabel* lCognome = nullptr;
    QLabel* lNome = nullptr;
    QLabel* lSesso = nullptr;
    QLabel* lDenominazione = nullptr;
    CodeCombo* qualifica = nullptr;
};

} // namespace zol
