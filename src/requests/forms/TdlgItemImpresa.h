#pragma once

#include "requests/forms/LinkDialog.h"

class QLabel;

namespace zol {

class ComuneChooser;

// "Scheda Impresa Esecutrice": the company link of a request (MDIMPR), a company of the registry
// with the municipality of its seat as declared for this request: it starts as the company's
// own and may be changed here without touching the registry. Leaving without "Salva" asks
// nothing, and the search field keeps the code typed at the previous use.
class TdlgItemImpresa : public LinkDialog
{
    Q_OBJECT
public:
    explicit TdlgItemImpresa(Tdm& dm, QWidget* parent = nullptr);
    bool autosearchImp() { return autosearch(); }

protected:
    void FormShow() override;
    void showLink() override;
    bool storePending() override;
    QStringList problems() const override;
    void takeEntry(qlonglong id, qlonglong idComune) override;
    qlonglong createEntry(const QString& code, qlonglong* idComune) override;
    qlonglong chooseFromList(qlonglong* idComune) override;
    bool asksBeforeLeaving() const override { return false; }

private:
    void showComuneCode();

    QLabel* lPartitaIva = nullptr;
    QLabel* lDenominazione = nullptr;
    ComuneChooser* ecomune = nullptr;
    QLabel* lCodComune = nullptr;
    bool m_comuniLoaded = false;
};

} // namespace zol
