/*
 * Builds the "Stampa rapporto" dialog and turns its widgets into the RequestsReportChoices that
 * PrintRichieste receives. The report-type and request-kind radio groups use their button ids as
 * the stored values, and the year combo keeps the year as item data. Each showing resets these and
 * refills the three participant combos from the registries through fillCombo. fillCombo stores
 * each entry's id and first name in item roles, and a current index of -1 means nothing chosen.
 * ShowReports keeps one dialog per parent, so the role radio buttons keep their state between
 * showings.
 */
#include "reports/forms/TdlgReports.h"

#include "archive/Tdm.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "interaction/Interaction.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace zol {

namespace {

// Roles on the column-0 item, read back with itemData and currentData; above Qt::UserRole, so they
// do not clash with Qt's own roles.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kNomeRole = Qt::UserRole + 2;

QComboBox* lookupCombo(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumContentsLength(30);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMaxVisibleItems(20);
    return c;
}

// The professional combo gets a second column, the first name, which its table popup shows beside
// the surname. Column 0 stays the text of the closed combo, and index -1 leaves nothing chosen
// after each fill.
void fillCombo(QComboBox* combo, const QList<ReportChoice>& entries, bool withNome)
{
    auto* model = new QStandardItemModel(0, withNome ? 2 : 1, combo);
    for (const ReportChoice& e : entries) {
        QList<QStandardItem*> row;
        auto* item = new QStandardItem(e.text);
        item->setData(e.id, kIdRole);
        item->setData(e.nome, kNomeRole);
        row << item;
        if (withNome)
            row << new QStandardItem(e.nome);
        model->appendRow(row);
    }
    combo->setModel(model);
    combo->setModelColumn(0);
    combo->setCurrentIndex(-1);
}

// The group id carries the value that choices() reads back with checkedId.
QRadioButton* radio(const QString& text, const char* name, QButtonGroup* group, int id, QWidget* parent)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QLatin1String(name));
    group->addButton(b, id);
    return b;
}

} // namespace

TdlgReports::TdlgReports(Tdm& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("dlgReports"));
    setWindowTitle(QStringLiteral("Stampa rapporto"));

    // Report type.
    auto* tipoReport = new QGroupBox(QStringLiteral("&Tipo di report:"), this);
    tipoReport->setObjectName(QStringLiteral("rgTipoReport"));
    m_tipoReport = new QButtonGroup(this);
    auto* tipoLayout = new QVBoxLayout(tipoReport);
    tipoLayout->addWidget(radio(QStringLiteral("Elenca le richieste con i dati di sintesi"), "rbElenco", m_tipoReport,
                                'E', tipoReport));
    tipoLayout->addWidget(radio(QStringLiteral("Dettaglio completo delle singole richieste"), "rbDettaglio",
                                m_tipoReport, 'D', tipoReport));

    // Year: "Tutti" and every year of the main window's buttons.
    m_anno = new QComboBox(this);
    m_anno->setObjectName(QStringLiteral("cbAnno"));
    // Item data 0 stands for every year, the same meaning as RequestsReportChoices::anno.
    m_anno->addItem(QStringLiteral("Tutti"), 0);
    for (int year : reportYears())
        m_anno->addItem(QStringLiteral("Solo anno %1").arg(year), year);

    // Kind of request.
    auto* tipoRichieste = new QGroupBox(QStringLiteral("Tipo di &richieste:"), this);
    tipoRichieste->setObjectName(QStringLiteral("rgTipoRichieste"));
    m_tipoRichieste = new QButtonGroup(this);
    auto* richLayout = new QVBoxLayout(tipoRichieste);
    richLayout->addWidget(radio(QStringLiteral("Tutte"), "rbTutte", m_tipoRichieste, 0, tipoRichieste));
    richLayout->addWidget(
        radio(QStringLiteral("Permessi a costruire ed altro..."), "rbPermessi", m_tipoRichieste, 1, tipoRichieste));
    richLayout->addWidget(radio(QStringLiteral("ZOL"), "rbZol", m_tipoRichieste, 2, tipoRichieste));

    // Participants.
    m_richiedente = lookupCombo("cbRichiedente", this);
    m_comeRichiedente = new QRadioButton(QStringLiteral("R&ichiedente"), this);
    m_comeRichiedente->setObjectName(QStringLiteral("rbComeRichiedente"));
    m_comeBeneficiario = new QRadioButton(QStringLiteral("&Beneficiario"), this);
    m_comeBeneficiario->setObjectName(QStringLiteral("rbComeBeneficiario"));
    auto* ruolo = new QButtonGroup(this);
    ruolo->addButton(m_comeRichiedente);
    ruolo->addButton(m_comeBeneficiario);
    // Set only here; FormShow does not reset the role, so it keeps the user's last choice.
    m_comeRichiedente->setChecked(true);
    auto* ruoloLabel = new QLabel(QStringLiteral("è presente come:"), this);
    auto* ruoloBox = new QWidget(this);
    ruoloBox->setObjectName(QStringLiteral("rgRuolo"));
    auto* ruoloLayout = new QHBoxLayout(ruoloBox);
    ruoloLayout->setContentsMargins(0, 0, 0, 0);
    ruoloLayout->addWidget(ruoloLabel);
    ruoloLayout->addWidget(m_comeRichiedente);
    ruoloLayout->addWidget(m_comeBeneficiario);
    ruoloLayout->addStretch();

    m_professionista = lookupCombo("cbProfessionista", this);
    // Whole rows are selected and the last column, the first name, stretches in the popup, which
    // is at least 420 pixels wide.
    auto* view = new QTableView(m_professionista);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setMinimumWidth(420);
    m_professionista->setView(view);
    m_nomeProfessionista = new QLineEdit(this);
    m_nomeProfessionista->setObjectName(QStringLiteral("eNomeProfessionista"));
    // Only mirrors the chosen professional's first name, so it takes no focus.
    m_nomeProfessionista->setReadOnly(true);
    m_nomeProfessionista->setFocusPolicy(Qt::NoFocus);
    m_nomeProfessionista->setMinimumWidth(m_nomeProfessionista->fontMetrics().averageCharWidth() * 22);
    connect(m_professionista, &QComboBox::currentIndexChanged, this, [this] { professionalChanged(); });

    m_impresa = lookupCombo("cbImpresa", this);
    // The filter lets Delete clear any of the three participant choices; see eventFilter.
    for (QComboBox* c : {m_richiedente, m_professionista, m_impresa}) {
        c->installEventFilter(this);
        c->setToolTip(QStringLiteral("Canc toglie la scelta"));
    }

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(tipoReport, row++, 0, 1, 3);
    grid->addWidget(fieldLabel(QStringLiteral("&Anno di riferimento:"), m_anno, this), row, 0);
    grid->addWidget(m_anno, row++, 1);
    grid->addWidget(tipoRichieste, row++, 0, 1, 3);
    grid->addWidget(fieldLabel(QStringLiteral("Il Si&g o la ditta:"), m_richiedente, this), row, 0);
    grid->addWidget(m_richiedente, row++, 1, 1, 2);
    grid->addWidget(ruoloBox, row++, 1, 1, 2);
    grid->addWidget(fieldLabel(QStringLiteral("Tra i &professionisti è presente:"), m_professionista, this), row, 0);
    auto* nome = new QHBoxLayout;
    nome->addWidget(fieldLabel(QStringLiteral("Nome:"), m_nomeProfessionista, this));
    nome->addWidget(m_nomeProfessionista, 1);
    grid->addWidget(m_professionista, row, 1);
    grid->addLayout(nome, row++, 2);
    grid->addWidget(fieldLabel(QStringLiteral("Tra le i&mprese esecutrici è presente:"), m_impresa, this), row, 0);
    grid->addWidget(m_impresa, row++, 1, 1, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    m_esegui = new QPushButton(QStringLiteral("&Esegui"), this);
    m_esegui->setObjectName(QStringLiteral("bEsegui"));
    m_esegui->setToolTip(QStringLiteral("Anteprima del rapporto con le scelte fatte"));
    auto* chiudi = new QPushButton(QStringLiteral("&Chiudi"), this);
    chiudi->setObjectName(QStringLiteral("bChiudi"));
    connect(m_esegui, &QPushButton::clicked, this, guarded(m_dm, [this] { bEseguiClick(); }));
    connect(chiudi, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_esegui);
    buttons->addWidget(chiudi);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setDefaultButton(m_esegui);

    // The chain runs report type, year, request kind, applicant, role, professional, company, then
    // the two buttons.
    setTabOrder(m_tipoReport->button('E'), m_tipoReport->button('D'));
    setTabOrder(m_tipoReport->button('D'), m_anno);
    setTabOrder(m_anno, m_tipoRichieste->button(0));
    setTabOrder(m_tipoRichieste->button(2), m_richiedente);
    setTabOrder(m_richiedente, m_comeRichiedente);
    setTabOrder(m_comeBeneficiario, m_professionista);
    setTabOrder(m_professionista, m_impresa);
    setTabOrder(m_impresa, m_esegui);
    setTabOrder(m_esegui, chiudi);
}

void TdlgReports::showEvent(QShowEvent* event)
{
    // FormShow runs before the base handler, so the dialog appears already reset and refilled.
    FormShow();
    QDialog::showEvent(event);
}

void TdlgReports::FormShow()
{
    m_tipoReport->button('E')->setChecked(true);
    m_anno->setCurrentIndex(0);
    m_tipoRichieste->button(0)->setChecked(true);
    // The registries may have changed since the last showing.
    loadChoices();
    // Called directly so the name box matches the refilled combo even if no index change was
    // signalled.
    professionalChanged();
    m_tipoReport->button('E')->setFocus();
}

void TdlgReports::loadChoices()
{
    QString error;
    // The three lists share one error string, reported once after all are filled; a list that
    // could not be read leaves its combo empty.
    fillCombo(m_richiedente, applicantChoices(m_dm, &error), false);
    fillCombo(m_professionista, professionalChoices(m_dm, &error), true);
    fillCombo(m_impresa, companyChoices(m_dm, &error), false);
    if (!error.isEmpty())
        ui().error(error);
}

void TdlgReports::professionalChanged()
{
    const int i = m_professionista->currentIndex();
    // No choice (index -1) or an entry with id 0 leaves the name box empty.
    const qlonglong id = i < 0 ? 0 : m_professionista->itemData(i, kIdRole).toLongLong();
    m_nomeProfessionista->setText(id >= 1 ? m_professionista->itemData(i, kNomeRole).toString() : QString());
}

bool TdlgReports::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on one of the three participant combos sets its index to -1 and consumes the key;
    // every other event goes to QDialog.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (QComboBox* c : {m_richiedente, m_professionista, m_impresa}) {
            if (watched == c) {
                c->setCurrentIndex(-1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

RequestsReportChoices TdlgReports::choices() const
{
    RequestsReportChoices c;
    // Anything but the 'D' button, including no checked button, gives 'E'.
    c.tipoReport = QChar(m_tipoReport->checkedId() == 'D' ? 'D' : 'E');
    c.anno = m_anno->currentData().toInt();
    // checkedId is -1 when no button is checked; qMax turns that into 0, every kind.
    c.tipoRichieste = qMax(0, m_tipoRichieste->checkedId());
    if (m_richiedente->currentIndex() >= 0) {
        c.richiedenteChosen = true;
        c.idRichiedente = m_richiedente->currentData(kIdRole).toLongLong();
        c.richiedenteNome = m_richiedente->currentText();
    }
    // Read even when no applicant is chosen.
    c.ruoloBeneficiario = m_comeBeneficiario->isChecked();
    if (m_professionista->currentIndex() >= 0) {
        c.professionistaChosen = true;
        c.idProfessionista = m_professionista->currentData(kIdRole).toLongLong();
        c.professionistaCognome = m_professionista->currentText();
        c.professionistaNome = m_nomeProfessionista->text();
    }
    if (m_impresa->currentIndex() >= 0) {
        c.impresaChosen = true;
        c.idImpresa = m_impresa->currentData(kIdRole).toLongLong();
        c.impresaNome = m_impresa->currentText();
    }
    return c;
}

void TdlgReports::bEseguiClick()
{
    // The dialog stays open after the preview, so several reports can be run in a row.
    PrintRichieste(m_dm, choices());
}

void ShowReports(Tdm& dm, QWidget* parent)
{
    // Made once and kept: the applicant's role stays as last chosen between showings.
    static QPointer<TdlgReports> dialog;
    // QPointer becomes null once the dialog is destroyed, e.g. with its parent. A different parent
    // gets a new dialog, and the old one stays with the old parent.
    if (!dialog || dialog->parentWidget() != parent)
        dialog = new TdlgReports(dm, parent);
    dialog->exec();
}

} // namespace zol
