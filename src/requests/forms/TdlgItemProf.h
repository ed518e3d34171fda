#pragma once

#include "requests/forms/LinkDialog.h"

class QLabel;

namespace zol {

class CodeCombo;

// "Scheda professionista": the professional link of a request (MDPROF), a professional of the
// registry with the role in the works.
class TdlgItemProf : public LinkDialog
{
    Q_OBJECT
public:
    explicit TdlgItemProf(Tdm& dm, QWidget* parent = nullptr);
    bool autosearchProf() { return autosearch(); }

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
    CodeCombo* qualifica = nullptr;
};

} // namespace zol
