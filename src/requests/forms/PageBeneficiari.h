#pragma once

#include "requests/forms/RequestPage.h"

namespace zol {

class LinkListPanel;

// Page "Beneficiari": the beneficiary links of the request, added and changed through the
// beneficiary dialog, or the applicant added as beneficiary in one go.
class PageBeneficiari : public RequestPage
{
    Q_OBJECT
public:
    PageBeneficiari(Tdm& dm, TdlgRichiesta& editor);
    QString title() const override { return QStringLiteral("&Beneficiari"); }
    void load() override;
    QWidget* list() const;
    QList<QAbstractItemView*> lists() const override;
    void rereadLists() override;

    void aggbenefClick();
    void modbenefClick();
    void elimbenefClick();
    void AdvGlowButton2Click();

private:
    LinkListPanel* m_panel = nullptr;
};

} // namespace zol
