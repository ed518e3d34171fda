/*
 * Builds a page with two LinkListPanels, professionals over ttMDPROF and companies over ttMDIMPR,
 * each inside its own group box. The run helper turns a member function pointer into a button
 * handler that goes through the editor's runHandler. The add buttons append a row and open the
 * matching item dialog. The change buttons edit the current row and open the same dialog. The
 * delete buttons ask ConfirmItemDelete first. Unlike the beneficiary page, neither list is
 * activated when empty, and the change handlers return at once on an empty table.
 */
#include "requests/forms/PageProfImprese.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "requests/RequestOperations.h"
#include "requests/forms/ItemDialogs.h"
#include "requests/forms/LinkListPanel.h"
#include "requests/forms/TdlgItemImpresa.h"
#include "requests/forms/TdlgItemProf.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace zol {

PageProfImprese::PageProfImprese(Tdm& dm, TdlgRichiesta& editor) : RequestPage(dm, editor)
{
    setObjectName(QStringLiteral("tabProfImprese"));
    using Kind = LinkListPanel::Kind;
    // Each call returns a new lambda that captures the member pointer by value, so every button
    // and activation keeps its own handler.
    const auto run = [this](void (PageProfImprese::*handler)()) {
        return [this, handler] { m_editor.runHandler([this, handler] { (this->*handler)(); }); };
    };

    m_prof = new LinkListPanel(dm.ttMDPROF, QStringLiteral("gridProfessionisti"),
                               QStringLiteral("Elenco dei professionisti"),
                               {QStringLiteral("lkCOGN"), QStringLiteral("lkNOME"), QStringLiteral("lkCODFIS"),
                                QStringLiteral("lkALBO")},
                               {QStringLiteral("Cognome"), QStringLiteral("Nome"), QStringLiteral("Cod. fiscale"),
                                QStringLiteral("Albo")});
    m_prof->grid()->setColumnWidths({150, 130, 150});
    m_prof->addButton(QStringLiteral("aggprof"), QStringLiteral("Aggiungi Pro&fessionista"), Kind::Add,
                      run(&PageProfImprese::aggprofClick));
    m_prof->addButton(QStringLiteral("modprof"), QStringLiteral("&Modifica dati"), Kind::Change,
                      run(&PageProfImprese::modprofClick));
    m_prof->addButton(QStringLiteral("elimprof"), QStringLiteral("E&limina"), Kind::Change,
                      run(&PageProfImprese::elimprofClick));
    // false: on an empty list, Enter and a double click do nothing.
    m_prof->setActivation(run(&PageProfImprese::modprofClick), false);

    m_impr = new LinkListPanel(dm.ttMDIMPR, QStringLiteral("gridImprese"),
                               QStringLiteral("Elenco delle Imprese realizzatrici"),
                               {QStringLiteral("lkDENOM"), QStringLiteral("lkPI"), QStringLiteral("lkNOMECOMUNE")},
                               {QStringLiteral("Denominazione"), QStringLiteral("P.IVA"),
                                QStringLiteral("Comune della sede")});
    m_impr->grid()->setColumnWidths({250, 120});
    m_impr->addButton(QStringLiteral("aggImpr"), QStringLiteral("Aggiungi &Impresa"), Kind::Add,
                      run(&PageProfImprese::aggImprClick));
    m_impr->addButton(QStringLiteral("modImpr"), QStringLiteral("M&odifica dati"), Kind::Change,
                      run(&PageProfImprese::modImprClick));
    m_impr->addButton(QStringLiteral("elimImpr"), QStringLiteral("Elimi&na"), Kind::Change,
                      run(&PageProfImprese::elimImprClick));
    m_impr->setActivation(run(&PageProfImprese::modImprClick), false);

    auto* gp = new QGroupBox(QStringLiteral("Elenco dei professionisti"));
    gp->setObjectName(QStringLiteral("gProfessionisti"));
    (new QVBoxLayout(gp))->addWidget(m_prof);
    auto* gi = new QGroupBox(QStringLiteral("Elenco delle Imprese realizzatrici"));
    gi->setObjectName(QStringLiteral("gImprese"));
    (new QVBoxLayout(gi))->addWidget(m_impr);
    auto* top = new QVBoxLayout(this);
    top->addWidget(gp);
    top->addWidget(gi);
}

QList<QAbstractItemView*> PageProfImprese::lists() const
{
    return {m_prof->grid(), m_impr->grid()};
}

void PageProfImprese::rereadLists()
{
    // Both lists are reread, professionals first, and each keeps its own current row.
    m_prof->reread();
    m_impr->reread();
}

void PageProfImprese::load()
{
    // Both panels refresh their buttons, since each follows a different table.
    m_prof->updateButtons();
    m_impr->updateButtons();
}

void PageProfImprese::aggprofClick()
{
    Table& t = m_dm.ttMDPROF;
    if (!t.append()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).professionista());
}

void PageProfImprese::modprofClick()
{
    Table& t = m_dm.ttMDPROF;
    // An empty list has no row to edit, so nothing happens and no message is shown.
    if (t.isEmpty())
        return;
    if (!t.edit()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).professionista());
}

void PageProfImprese::elimprofClick()
{
    Table& t = m_dm.ttMDPROF;
    // Thanks to the short-circuit, ConfirmItemDelete is asked only when there is a row to delete.
    if (t.isEmpty() || !ConfirmItemDelete())
        return;
    if (!t.remove())
        m_editor.archiveWriteFailed(t.errorString());
}

void PageProfImprese::aggImprClick()
{
    Table& t = m_dm.ttMDIMPR;
    if (!t.append()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).impresa());
}

void PageProfImprese::modImprClick()
{
    Table& t = m_dm.ttMDIMPR;
    // Same rule as modprofClick: an empty company list is left alone without a message.
    if (t.isEmpty())
        return;
    if (!t.edit()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).impresa());
}

void PageProfImprese::elimImprClick()
{
    Table& t = m_dm.ttMDIMPR;
    // As for professionals, confirmation is asked only on a list with rows, and a failed remove is
    // shown by the editor.
    if (t.isEmpty() || !ConfirmItemDelete())
        return;
    if (!t.remove())
        m_editor.archiveWriteFailed(t.errorString());
}

} // namespace zol
