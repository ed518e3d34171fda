#include "registries/forms/RegistryListWindow.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "forms/Guarded.h"
#include "interaction/Interaction.h"
#include "registries/RegistryGuards.h"
#include "registries/forms/RegistryForms.h"
#include "registries/forms/RegistryOperations.h"
#include "reports/PrintRoutines.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zol {

RegistryListWindow::RegistryListWindow(Tdm& dm, Table& table, const QString& name, const QString& title,
                                       const QString& page, const QString& gridName,
                                       const QString& gridAccessibleName, const Columns& columns, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_table(table), m_sortField(columns.sortField)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    bNuovo = registryButton(QStringLiteral("&Nuovo"), QStringLiteral("bNuovo"));
    bModifica = registryButton(QStringLiteral("&Modifica "), QStringLiteral("bModifica"));
    bElimina = registryButton(QStringLiteral("&Elimina"), QStringLiteral("bElimina"));
    bStampa = registryButton(QStringLiteral("S&tampa"), QStringLiteral("bStampa"));
    bUscita = registryButton(QStringLiteral("&Uscita"), QStringLiteral("bUscita"));
    connect(bNuovo, &QPushButton::clicked, this, guarded(m_dm, [this] { bNuovoClick(); }));
    connect(bModifica, &QPushButton::clicked, this, guarded(m_dm, [this] { bModificaClick(); }));
    connect(bElimina, &QPushButton::clicked, this, guarded(m_dm, [this] { bEliminaClick(); }));
    connect(bStampa, &QPushButton::clicked, this, guarded(m_dm, [this] { bStampaClick(); }));
    connect(bUscita, &QPushButton::clicked, this, &QDialog::accept);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(4);
    for (QPushButton* b : {bNuovo, bModifica, bElimina, bStampa})
        toolbar->addWidget(b);
    toolbar->addStretch();
    toolbar->addWidget(bUscita);

    grid = new DataGrid;
    grid->setObjectName(gridName);
    grid->setAccessibleName(gridAccessibleName);
    grid->setDataset(&m_table, columns.fields, columns.headers);
    grid->setColumnWidths(columns.widths);
    connect(grid, &DataGrid::rowActivated, this, guarded(m_dm, [this] { bModificaClick(); }));

    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(grid);
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(sheet, page);

    auto* top = new QVBoxLayout(this);
    top->addLayout(toolbar);
    top->addWidget(pages, 1);
    resize(820, 560);

    for (auto signal : {&Dataset::stateChanged, &Dataset::rowsReset})
        connect(&m_table, signal, this, &RegistryListWindow::updateButtons);
    for (auto signal : {&Dataset::rowInserted, &Dataset::rowRemoved})
        connect(&m_table, signal, this, &RegistryListWindow::updateButtons);
    setTabOrder(bNuovo, bModifica);
    setTabOrder(bModifica, bElimina);
    setTabOrder(bElimina, bStampa);
    setTabOrder(bStampa, bUscita);
    setTabOrder(bUscita, grid);
}

void RegistryListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_table.isActive() && !m_sortField.isEmpty() && !m_table.isEditing()) {
        BusyCursor busy;
        m_table.sortBy(m_sortField);
        m_table.first();
    }
    updateButtons();
    grid->setFocus();
}

void RegistryListWindow::updateButtons()
{
    const bool editing = m_table.isEditing();
    const bool empty = !m_table.isActive() || m_table.isEmpty();
    bNuovo->setEnabled(m_table.isActive() && !editing);
    bModifica->setEnabled(!editing && !empty);
    bElimina->setEnabled(!empty);
}

void RegistryListWindow::bNuovoClick()
{
    if (!m_table.isActive() || m_table.isEditing())
        return;
    if (!m_table.append()) {
        ui().error(m_table.errorString(), windowTitle());
        return;
    }
    editCurrent();
    updateButtons();
}

void RegistryListWindow::bModificaClick()
{
    if (!m_table.isActive() || m_table.isEditing() || m_table.isEmpty())
        return;
    if (!m_table.edit()) {
        ui().error(m_table.errorString(), windowTitle());
        return;
    }
    editCurrent();
    updateButtons();
}

void RegistryListWindow::bEliminaClick()
{
    if (!m_table.isActive() || m_table.isEmpty())
        return;
    deleteCurrent(m_table.integer(keyField()));
    updateButtons();
}

void RegistryListWindow::bStampaClick()
{
    print();
}

TfrmRichPers::TfrmRichPers(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttRICHIEDENTI, QStringLiteral("frmRichPers"), QStringLiteral("Anagrafica Richiedenti"),
                         QStringLiteral("Dati dei richiedenti"), QStringLiteral("gridRichiedenti"),
                         QStringLiteral("Elenco dei richiedenti"),
                         {{QStringLiteral("PERS_CF"), QStringLiteral("PERS_COGNOME"), QStringLiteral("PERS_NOME"),
                           QStringLiteral("AZ_DENOMINAZIONE")},
                          {QStringLiteral("Codice Fiscale"), QStringLiteral("Cognome"), QStringLiteral("Nome"),
                           QStringLiteral("Persona non fisica")},
                          {150, 170, 150},
                          QStringLiteral("PERS_CF")},
                         parent)
{
}

bool TfrmRichPers::editCurrent()
{
    return EditRichiedente(m_dm, this);
}

bool TfrmRichPers::deleteCurrent(qlonglong id)
{
    return DeleteRichiedente(m_dm, id);
}

bool TfrmRichPers::print()
{
    return PrintRichiedenti(m_dm);
}

TfrmProfessionisti::TfrmProfessionisti(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttPROFESSIONISTI, QStringLiteral("frmProfessionisti"),
                         QStringLiteral("Anagrafica Professionisti"), QStringLiteral("Dati dei professionisti"),
                         QStringLiteral("gridProfessionisti"), QStringLiteral("Elenco dei professionisti"),
                         {{QStringLiteral("COGNOME"), QStringLiteral("NOME"), QStringLiteral("CODICE_FISCALE"),
                           QStringLiteral("ALBO"), QStringLiteral("PROVINCIA_ALBO"), QStringLiteral("NUMERO_ISCRIZIONE")},
                          {QStringLiteral("Cognome"), QStringLiteral("Nome"), QStringLiteral("Cod.Fis."),
                           QStringLiteral("Albo"), QStringLiteral("Pr.albo"), QStringLiteral("N.Iscrizione")},
                          {180, 150, 150, 50, 60},
                          QStringLiteral("COGNOME")},
                         parent)
{
}

bool TfrmProfessionisti::editCurrent()
{
    return EditProfessionista(m_dm, this);
}

bool TfrmProfessionisti::deleteCurrent(qlonglong id)
{
    return DeleteProfessionista(m_dm, id);
}

bool TfrmProfessionisti::print()
{
    return PrintProfessionisti(m_dm);
}

TfrmImprese::TfrmImprese(Tdm& dm, QWidget* parent)
    : RegistryListWindow(dm, dm.ttIMPRESE, QStringLiteral("frmImprese"), QStringLiteral("Anagrafica Imprese"),
                         QStringLiteral("Dati delle imprese"), QStringLiteral("gridImprese"),
                         QStringLiteral("Elenco delle imprese"),
                         {{QStringLiteral("DENOMINAZIONE"), QStringLiteral("PARTITA_IVA"), QStringLiteral("lkCOMUNE"),
                           QStringLiteral("lkPROV")},
                          {QStringLiteral("Denominazione"), QStringLiteral("P.Iva"), QStringLiteral("Sede"),
                           QStringLiteral("Prov.")},
                          {300, 120, 220},
                          QStringLiteral("PARTITA_IVA")},
                         parent)
{
}

bool TfrmImprese::editCurrent()
{
    return EditImpresa(m_dm, this);
}

bool TfrmImprese::deleteCurrent(qlonglong id)
{
    return DeleteImpresa(m_dm, id);
}

bool TfrmImprese::print()
{
    return PrintImprese(m_dm);
}

} // namespace zol
