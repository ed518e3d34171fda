#pragma once

#include "requests/forms/RequestPage.h"

class QPushButton;
class QTableView;

namespace zol {

class CatastoDelegate;
class CatastoModel;

// Page "Dati catastali": the cadastral units of the request, typed directly into the list.
class PageCatasto : public RequestPage
{
    Q_OBJECT
public:
    PageCatasto(Tdm& dm, TdlgRichiesta& editor);
    QString title() const override { return QStringLiteral("Dati c&atastali"); }
    void load() override;
    // The unit in edit, with what its open cell holds, stored; false (with the reason shown)
    // when it cannot be.
    bool writeBack() override;
    QList<QAbstractItemView*> lists() const override;
    // The unit being typed is stored first; when it cannot be, the list stays as it is.
    void rereadLists() override;

    void bAggiungiUnitaClick();
    void bModificaUnitaClick();
    void bEliminaUnitaClick();
    void bSalvaUnitaClick();
    QTableView* list() const { return m_grid; }

private:
    // What the open cell editor holds goes into the unit's row.
    void commitOpenCell();
    void editFirstCell();
    void updateButtons();

    QTableView* m_grid = nullptr;
    CatastoModel* m_model = nullptr;
    CatastoDelegate* m_delegate = nullptr;
    QPushButton* bAggiungiUnita = nullptr;
    QPushButton* bModificaUnita = nullptr;
    QPushButton* bEliminaUnita = nullptr;
    QPushButton* bSalvaUnita = nullptr;
};

} // namespace zol
