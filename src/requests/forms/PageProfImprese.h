#pragma once

#include "requests/forms/RequestPage.h"

namespace zol {

class LinkListPanel;

// Page "Professionisti/Imprese": the professional links and, below, the company links of the
// request, each through its item dialog.
class PageProfImprese : public RequestPage
{
    Q_OBJECT
public:
    PageProfImprese(Tdm& dm, TdlgRichiesta& editor);
    QString title() const override { return QStringLiteral("&Professionisti/Imprese"); }
    void load() override;
    QList<QAbstractItemView*> lists() const override;
    void rereadLists() override;

    void aggprofClick();
    void modprofClick();
    void elimprofClick();
    void aggImprClick();
    void modImprClick();
    void elimImprClick();

private:
    LinkListPanel* m_prof = nullptr;
    LinkListPanel* m_impr = nullptr;
};

} // namespace zol
