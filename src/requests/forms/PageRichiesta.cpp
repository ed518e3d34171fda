/*
 * Builds the request page: two code combos, the protocol number, three date fields and the
 * address, all bound through m_binding to fields of the ttRICHIESTE record. load fills the fields
 * from the record. writeBack first stops at any enabled date field whose text is not an acceptable
 * date: it warns, shows that field's page and focuses the field. Only then does it store the
 * binding. setStartDateInUse enables or disables the start date, and clears it both in the field
 * and in the record when the date is turned off.
 */
#include "requests/forms/PageRichiesta.h"

#include "archive/Tdm.h"
#include "forms/CodeCombo.h"
#include "forms/DateField.h"
#include "forms/FormLayout.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"
#include "requests/forms/RequestFormKit.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zol {

namespace {

// The title and text of the cessation note serve the combo's tooltip and accessible description,
// the "?" button's tooltip and its information box.
const QString kNoteTitle = QStringLiteral("Cessazione - Note");
const QString kNoteText =
    QStringLiteral("Si considerano atti di cessazione:\n"
                   "revoca, abrogazione, ritiro, annullamento, pronuncia di decadenza, diniego di rinnovo o di "
                   "proroga, rinuncia ed estinzione.");

} // namespace

PageRichiesta::PageRichiesta(Tdm& dm, TdlgRichiesta& editor) : RequestPage(dm, editor), m_binding(dm.ttRICHIESTE)
{
    setObjectName(QStringLiteral("tabRichiesta"));
    cbTipologiaIntervento = new CodeCombo;
    cbTipologiaIntervento->setObjectName(QStringLiteral("cbTipologiaIntervento"));
    cbTipologiaIntervento->setCodes(comboCodes(CodeLists::List::TipologiaIntervento));
    eNumeroProtocollo = new UpperCaseEdit(16);
    eNumeroProtocollo->setObjectName(QStringLiteral("eNumeroProtocollo"));
    cbTipologiaRichiesta = new CodeCombo;
    cbTipologiaRichiesta->setObjectName(QStringLiteral("cbTipologiaRichiesta"));
    cbTipologiaRichiesta->setCodes(comboCodes(CodeLists::List::TipologiaRichiesta));
    cbTipologiaRichiesta->setToolTip(kNoteText);
    cbTipologiaRichiesta->setAccessibleDescription(kNoteText);
    bNoteCessazione = new QToolButton;
    bNoteCessazione->setObjectName(QStringLiteral("bNoteCessazione"));
    bNoteCessazione->setText(QStringLiteral("?"));
    bNoteCessazione->setAccessibleName(kNoteTitle);
    // The tooltip is rich text, so the note is HTML-escaped and its line breaks become <br>. The
    // title is inserted as it is.
    bNoteCessazione->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(kNoteTitle, kNoteText.toHtmlEscaped().replace(
                                                                                     QLatin1Char('\n'), QStringLiteral("<br>"))));
    // Outside the order of the fields, so that Enter moving on never presses it; its text is
    // also the drop-down's description for a screen reader.
    bNoteCessazione->setFocusPolicy(Qt::NoFocus);
    // A click shows the same note in an information box.
    connect(bNoteCessazione, &QToolButton::clicked, this, [] { ui().information(kNoteText, kNoteTitle); });
    eDataPresentazione = new DateField;
    eDataPresentazione->setObjectName(QStringLiteral("eDataPresentazione"));
    data_inizio = new DateField;
    data_inizio->setObjectName(QStringLiteral("data_inizio"));
    datafine = new DateField;
    datafine->setObjectName(QStringLiteral("datafine"));
    indirizzo = new UpperCaseEdit(35);
    indirizzo->setObjectName(QStringLiteral("indirizzo"));
    // Enter in the address field is handed to the editor's indirizzoEnter.
    onEnter(indirizzo, [this] { m_editor.indirizzoEnter(); });

    m_binding.bind(cbTipologiaIntervento, QStringLiteral("TIPOLOGIA_INTERVENTO"));
    m_binding.bind(eNumeroProtocollo, QStringLiteral("NUMERO_PROTOCOLLO"));
    m_binding.bind(cbTipologiaRichiesta, QStringLiteral("TIPOLOGIA_RICHIESTA"));
    m_binding.bind(eDataPresentazione, QStringLiteral("DATA_PRESENTAZIONE"));
    m_binding.bind(data_inizio, QStringLiteral("DATA_INIZIO"));
    m_binding.bind(datafine, QStringLiteral("DATA_FINE"));
    m_binding.bind(indirizzo, QStringLiteral("INDIRIZZO"));

    auto* g = new QGridLayout;
    g->setVerticalSpacing(6);
    // r counts grid rows; each r++ moves to the next row once the last widget of the current row
    // is placed.
    int r = 0;
    g->addWidget(fieldLabel(QStringLiteral("Tipologia di &intervento:"), cbTipologiaIntervento), r, 0);
    g->addWidget(cbTipologiaIntervento, r++, 1, 1, 3);
    g->addWidget(fieldLabel(QStringLiteral("&Numero di protocollo:"), eNumeroProtocollo), r, 0);
    g->addWidget(eNumeroProtocollo, r++, 1);
    g->addWidget(fieldLabel(QStringLiteral("Tipolo&gia della richiesta:"), cbTipologiaRichiesta), r, 0);
    g->addWidget(cbTipologiaRichiesta, r, 1);
    // The "?" button sits in column 2, next to the combo, aligned to the left.
    g->addWidget(bNoteCessazione, r++, 2, Qt::AlignLeft);
    g->addWidget(fieldLabel(QStringLiteral("Data di pre&sentazione:"), eDataPresentazione), r, 0);
    g->addWidget(eDataPresentazione, r++, 1);
    g->addWidget(fieldLabel(QStringLiteral("Data di inizi&o lavori:"), data_inizio), r, 0);
    g->addWidget(data_inizio, r, 1);
    auto* startNote = new QLabel(QStringLiteral("Solo in caso di permesso di costruire, ecc."));
    startNote->setObjectName(QStringLiteral("lNotaInizio"));
    g->addWidget(startNote, r++, 2, 1, 2);
    g->addWidget(fieldLabel(QStringLiteral("Data &di fine lavori:"), datafine), r, 0);
    g->addWidget(datafine, r++, 1);
    g->addWidget(fieldLabel(QStringLiteral("Indiri&zzo:"), indirizzo), r, 0);
    g->addWidget(indirizzo, r++, 1, 1, 3);
    // Column 3 takes the spare width, so the spanning fields widen with the page and the narrow
    // ones keep their size.
    g->setColumnStretch(3, 1);
    // All three date fields share one width: the sample text's width plus 24 pixels, so they line
    // up.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 24;
    for (DateField* d : {eDataPresentazione, data_inizio, datafine})
        d->setFixedWidth(dateWidth);
    // The protocol field is at least 17 "M" glyphs wide, and the address field below is at least
    // 30.
    eNumeroProtocollo->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("M")) * 17);
    indirizzo->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("M")) * 30);

    auto* note = new QLabel(QStringLiteral("In caso di permesso a costruire / certificato di agibilità ecc. \n"
                                           "la data di inizio lavori deve essere coincidere con l'anno di "
                                           "riferimento "));
    note->setObjectName(QStringLiteral("lNotaAnno"));
    note->setStyleSheet(QStringLiteral("color: #9a3412;"));

    auto* top = new QVBoxLayout(this);
    top->addLayout(g);
    top->addSpacing(12);
    top->addWidget(note);
    top->addStretch();
    // Tab follows the grid from top to bottom; the "?" button takes no focus, so it is never in
    // this order.
    setTabOrder(cbTipologiaIntervento, eNumeroProtocollo);
    setTabOrder(eNumeroProtocollo, cbTipologiaRichiesta);
    setTabOrder(cbTipologiaRichiesta, eDataPresentazione);
    setTabOrder(eDataPresentazione, data_inizio);
    setTabOrder(data_inizio, datafine);
    setTabOrder(datafine, indirizzo);
}

QWidget* PageRichiesta::firstField() const
{
    return cbTipologiaIntervento;
}

void PageRichiesta::load()
{
    m_binding.load();
}

bool PageRichiesta::writeBack()
{
    // A date that does not exist is never stored as a missing one.
    const QList<QPair<DateField*, QString>> dates{{eDataPresentazione, QStringLiteral("Data di presentazione")},
                                                  {data_inizio, QStringLiteral("Data di inizio lavori")},
                                                  {datafine, QStringLiteral("Data di fine lavori")}};
    for (const auto& [field, name] : dates) {
        // A disabled field is skipped, so a start date that is not in use never blocks the store.
        // The first unacceptable date stops the check, and later ones are reported on the next
        // try.
        if (field->isEnabled() && !field->isAcceptable()) {
            ui().warning(QStringLiteral("La data \"%1\" scritta in \"%2\" non esiste: correggerla o cancellarla.")
                             .arg(field->text(), name),
                         m_editor.windowTitle());
            // The editor switches to the page holding the field, so the user sees it even when
            // another page is open.
            m_editor.showPageOf(field);
            field->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // The store runs only after all three dates have passed; any error of the binding is shown and
    // the page reports failure.
    if (!m_binding.store()) {
        ui().error(m_binding.errorString(), m_editor.windowTitle());
        return false;
    }
    return true;
}

void PageRichiesta::setStartDateInUse(bool inUse)
{
    if (!inUse) {
        data_inizio->clearDate();
        // The record is cleared directly as well as the field, so the old start date is gone even
        // before the next store.
        m_dm.ttRICHIESTE.setValue(QStringLiteral("DATA_INIZIO"), QVariant());
    }
    data_inizio->setEnabled(inUse);
}

bool PageRichiesta::startDateInUse() const
{
    // The field's enabled state is the only record of whether the start date is in use.
    return data_inizio->isEnabled();
}

} // namespace zol
