/*
 * Builds the beneficiary page around one LinkListPanel over ttBENEFICIARI, and routes every button
 * through the editor's runHandler. The add and change buttons put the table into append or edit
 * mode and then open the beneficiary item dialog. The delete button asks for confirmation first.
 * The fourth button copies the request's applicant and applicant title straight into a new
 * beneficiary row and posts it, with no dialog. Activation is allowed on an empty list, where
 * modbenefClick appends a row instead of editing one.
 */
#include "requests/forms/PageBeneficiari.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"
#include "requests/forms/ItemDialogs.h"
#include "requests/forms/LinkListPanel.h"
#include "requests/forms/TdlgBeneficiario.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QVBoxLayout>

namespace zol {

PageBeneficiari::PageBeneficiari(Tdm& dm, TdlgRichiesta& editor) : RequestPage(dm, editor)
{
    setObjectName(QStringLiteral("tabBeneficiari"));
    m_panel = new LinkListPanel(dm.ttBENEFICIARI, QStringLiteral("gridBeneficiari"),
                                QStringLiteral("Elenco dei beneficiari"),
                                {QStringLiteral("lkCODFIS"), QStringLiteral("lkCOGN"), QStringLiteral("lkNOME"),
                                 QStringLiteral("lkAZDENOM")},
                                {QStringLiteral("Cod. Fiscale / PI"), QStringLiteral("Cognome"), QStringLiteral("Nome"),
                                 QStringLiteral("Denominazione")});
    m_panel->grid()->setColumnWidths({150, 150, 130});
    using Kind = LinkListPanel::Kind;
    m_panel->addButton(QStringLiteral("aggbenef"), QStringLiteral("A&ggiungi beneficiario"), Kind::Add,
                       [this] { m_editor.runHandler([this] { aggbenefClick(); }); });
    m_panel->addButton(QStringLiteral("modbenef"), QStringLiteral("&Modifica dati"), Kind::Change,
                       [this] { m_editor.runHandler([this] { modbenefClick(); }); });
    m_panel->addButton(QStringLiteral("elimbenef"), QStringLiteral("E&limina"), Kind::Change,
                       [this] { m_editor.runHandler([this] { elimbenefClick(); }); });
    m_panel->addButton(QStringLiteral("AdvGlowButton2"), QStringLiteral("Aggiu&ngi Richiedente"), Kind::Always,
                       [this] { m_editor.runHandler([this] { AdvGlowButton2Click(); }); });
    // onEmpty is true here, so Enter or a double click on an empty list reaches modbenefClick,
    // which then appends a new row.
    m_panel->setActivation([this] { m_editor.runHandler([this] { modbenefClick(); }); }, true);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_panel);
}

QWidget* PageBeneficiari::list() const
{
    return m_panel->grid();
}

QList<QAbstractItemView*> PageBeneficiari::lists() const
{
    return {m_panel->grid()};
}

void PageBeneficiari::rereadLists()
{
    m_panel->reread();
}

void PageBeneficiari::load()
{
    // The panel's button states are recomputed from the table each time the page is loaded.
    m_panel->updateButtons();
}

void PageBeneficiari::aggbenefClick()
{
    Table& t = m_dm.ttBENEFICIARI;
    // When the append fails, the editor shows the reason and no dialog opens. The dialog therefore
    // opens only after the table has accepted a new row.
    if (!t.append()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).beneficiario());
}

void PageBeneficiari::modbenefClick()
{
    Table& t = m_dm.ttBENEFICIARI;
    // On an empty list the change starts a new beneficiary.
    const bool ok = t.isEmpty() ? t.append() : t.edit();
    if (!ok) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    m_editor.runItemDialog(t, ItemDialogs::of(m_dm).beneficiario());
}

void PageBeneficiari::elimbenefClick()
{
    Table& t = m_dm.ttBENEFICIARI;
    // An empty list has nothing to delete, so the question is not asked.
    if (t.isEmpty())
        return;
    // Yes and No are offered, and No is passed as the last argument.
    const int answer = ui().message(QStringLiteral("Avviso"),
                                    QStringLiteral("Sei sicuro di voler eliminare la voce selezionata ?."),
                                    Interaction::Icon::Warning, Interaction::Yes | Interaction::No, Interaction::No);
    // Any answer other than Yes leaves the row in place.
    if (answer != Interaction::Yes)
        return;
    if (!t.remove())
        m_editor.archiveWriteFailed(t.errorString());
}

void PageBeneficiari::AdvGlowButton2Click()
{
    // The title chosen on the first page counts even before it is saved.
    if (!m_editor.writeBackPages())
        return;
    Table& r = m_dm.ttRICHIESTE;
    const qlonglong applicant = r.integer(QStringLiteral("ID_RICHIEDENTE"));
    // With no applicant id above zero, nothing is added and no message is shown.
    if (applicant <= 0)
        return;
    Table& t = m_dm.ttBENEFICIARI;
    if (!t.append()) {
        m_editor.archiveWriteFailed(t.errorString());
        return;
    }
    // The new row takes the request's applicant as its ID_RICHIEDENTE, and the request's applicant
    // title as its QUALIFICA.
    t.setValue(QStringLiteral("ID_RICHIEDENTE"), applicant);
    t.setValue(QStringLiteral("QUALIFICA"), r.value(QStringLiteral("QUALIFICA_RICHIEDENTE")));
    // The error text is saved before cancel, so the message shows why the post failed. cancel then
    // discards the unsaved row.
    if (!t.post()) {
        const QString reason = t.errorString();
        t.cancel();
        m_editor.archiveWriteFailed(reason);
    }
}

} // namespace zol
