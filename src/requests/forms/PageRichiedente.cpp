/*
 * Builds the applicant page. A search field and a list button pass the search to the editor, and
 * read-only labels show the request's applicant from lookup fields of ttRICHIESTE. load copies the
 * stored applicant title into the combo and refreshes the labels. writeBack copies the combo's
 * code back into QUALIFICA_RICHIEDENTE and never refuses. showApplicant asks tipoRichiedente for
 * the applicant's type and fills either the person group or the other group; the unused group is
 * left with empty labels.
 */
#include "requests/forms/PageRichiedente.h"

#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/FormLayout.h"
#include "forms/UpperCaseEdit.h"
#include "requests/RequestOperations.h"
#include "requests/forms/RequestFormKit.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

PageRichiedente::PageRichiedente(Tdm& dm, TdlgRichiesta& editor) : RequestPage(dm, editor)
{
    setObjectName(QStringLiteral("tabRichiedente"));
    richsearch = new UpperCaseEdit(16);
    richsearch->setObjectName(QStringLiteral("richsearch"));
    // The minimum width is the width of 18 "M" glyphs, so it follows the font.
    richsearch->setMinimumWidth(richsearch->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 18);
    auto* note = new QLabel(QStringLiteral("INVIO per la ricerca automatica"));
    note->setObjectName(QStringLiteral("lNotaRicerca"));
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    findRichiedente = new QPushButton(QStringLiteral("Seleziona da E&lenco"));
    findRichiedente->setObjectName(QStringLiteral("findRichiedente"));
    connect(findRichiedente, &QPushButton::clicked, this, [this] { m_editor.findRichiedenteClick(); });
    // Focus moves on to the title only when autosearchRich reports success; otherwise the focus is
    // left where it is.
    onEnter(richsearch, [this] {
        if (m_editor.autosearchRich())
            qualifica->setFocus(Qt::TabFocusReason);
    });

    lCodFis = valueLabel(QStringLiteral("lCodFisRich"), QStringLiteral("Codice fiscale del richiedente scelto"));
    QFont bold = lCodFis->font();
    bold.setBold(true);
    // The chosen code is shown bold at 1.2 times the label's point size, so 9 pt becomes 10.8 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lCodFis->setFont(bold);
    lCognome = valueLabel(QStringLiteral("lCognomeRich"), QStringLiteral("Cognome"));
    lNome = valueLabel(QStringLiteral("lNomeRich"), QStringLiteral("Nome"));
    lComune = valueLabel(QStringLiteral("lComuneRich"), QStringLiteral("Comune di nascita"));
    lDataNascita = valueLabel(QStringLiteral("lDnascitaRich"), QStringLiteral("Data di nascita"));
    lSesso = valueLabel(QStringLiteral("lSessoRich"), QStringLiteral("Sesso"));
    lDenominazione = valueLabel(QStringLiteral("lDenomAz"), QStringLiteral("Denominazione"));
    lComuneAz = valueLabel(QStringLiteral("lComuneAz"), QStringLiteral("Comune della sede"));

    auto* persona = new QGroupBox(QStringLiteral("Persona fisica:"));
    persona->setObjectName(QStringLiteral("gPersonaFisica"));
    auto* pg = new QGridLayout(persona);
    pg->addWidget(new QLabel(QStringLiteral("Cognome")), 0, 0);
    pg->addWidget(lCognome, 0, 1, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Nome")), 1, 0);
    pg->addWidget(lNome, 1, 1, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Comune di nascita")), 2, 0);
    pg->addWidget(lComune, 2, 1, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Data di nascita")), 3, 0);
    pg->addWidget(lDataNascita, 3, 1);
    pg->addWidget(new QLabel(QStringLiteral("Sesso")), 3, 2);
    pg->addWidget(lSesso, 3, 3);
    pg->setColumnStretch(1, 1);
    auto* altro = new QGroupBox(QStringLiteral("Persona non fisica:"));
    altro->setObjectName(QStringLiteral("gPersonaNonFisica"));
    auto* ag = new QGridLayout(altro);
    ag->addWidget(new QLabel(QStringLiteral("Denominazione")), 0, 0);
    ag->addWidget(lDenominazione, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Comune della sede")), 1, 0);
    ag->addWidget(lComuneAz, 1, 1);
    ag->setColumnStretch(1, 1);

    qualifica = new CodeCombo;
    qualifica->setObjectName(QStringLiteral("qualifica"));
    // The combo's choices come from the applicant-title code list.
    qualifica->setCodes(comboCodes(CodeLists::List::QualificaRichiedente));
    // Enter in the title combo is handed to the editor's qualificaEnter.
    onEnter(qualifica, [this] { m_editor.qualificaEnter(); });

    auto* search = new QGridLayout;
    search->addWidget(fieldLabel(QStringLiteral("Codice &fiscale del richiedente:"), richsearch), 0, 0);
    search->addWidget(richsearch, 0, 1);
    search->addWidget(findRichiedente, 0, 2);
    search->addWidget(note, 1, 1, 1, 2);
    // Column 3 holds nothing and takes the extra width, so the search controls keep their natural
    // size on the left.
    search->setColumnStretch(3, 1);
    auto* cf = new QHBoxLayout;
    cf->addWidget(new QLabel(QStringLiteral("Codice fiscale / P. IVA")));
    cf->addWidget(lCodFis, 1);
    auto* q = new QHBoxLayout;
    q->addWidget(fieldLabel(QStringLiteral("&Qualifica:"), qualifica));
    q->addWidget(qualifica, 1);

    auto* top = new QVBoxLayout(this);
    top->addLayout(search);
    top->addSpacing(8);
    top->addLayout(cf);
    top->addWidget(persona);
    top->addWidget(altro);
    top->addSpacing(8);
    top->addLayout(q);
    top->addStretch();
    // Tab goes from the search field to the list button and then to the title combo.
    setTabOrder(richsearch, findRichiedente);
    setTabOrder(findRichiedente, qualifica);
}

void PageRichiedente::clearSearch()
{
    richsearch->clear();
}

void PageRichiedente::load()
{
    // The combo shows the title stored in the request, read as text.
    qualifica->setCode(m_dm.ttRICHIESTE.text(QStringLiteral("QUALIFICA_RICHIEDENTE")));
    showApplicant();
}

bool PageRichiedente::writeBack()
{
    // The combo's code is written whatever it holds, an empty one included. Nothing here can
    // refuse, so the result is always true.
    m_dm.ttRICHIESTE.setValue(QStringLiteral("QUALIFICA_RICHIEDENTE"), qualifica->code());
    return true;
}

void PageRichiedente::showApplicant()
{
    Table& r = m_dm.ttRICHIESTE;
    // An id of zero or less means no applicant, and both groups stay empty.
    const qlonglong id = r.integer(QStringLiteral("ID_RICHIEDENTE"));
    // A person shows only the person's group, another subject only the other.
    const QString tipo = id > 0 ? tipoRichiedente(m_dm, id) : QString();
    // Only type "P" counts as a person. With an id above zero, any other type, an empty one
    // included, fills the other group.
    const bool persona = tipo == QLatin1String("P");
    const bool altro = id > 0 && !persona;
    // For the group not shown, text gives an empty string, so those labels are cleared instead of
    // keeping an earlier applicant's data.
    const auto text = [&](bool shown, const char* field) { return shown ? r.text(QLatin1String(field)) : QString(); };
    // The code is shown for any applicant, whatever its type.
    lCodFis->setText(r.text(QStringLiteral("lkCodFisRich")));
    lCognome->setText(text(persona, "lkCognomeRich"));
    lNome->setText(text(persona, "lkNomeRich"));
    lComune->setText(text(persona, "lkCOMUNE"));
    const QDate nascita = persona ? r.value(QStringLiteral("lkDnascitaRich")).toDate() : QDate();
    // A missing or invalid date leaves the label empty. A valid one is shown as
    // day/month/four-digit year, for example 05/03/1970.
    lDataNascita->setText(nascita.isValid() ? nascita.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    lSesso->setText(text(persona, "lkSessoRich"));
    lDenominazione->setText(text(altro, "lkDenomAz"));
    lComuneAz->setText(text(altro, "lkCOMUNE_AZ"));
}

} // namespace zol
