#include "registries/forms/TdlgSeleziona.h"

#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "interaction/Interaction.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryForms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgSeleziona::TdlgSeleziona(Tdm& dm, QChar kind, QWidget* parent) : QDialog(parent), m_dm(dm), m_kind(kind)
{
    setObjectName(QStringLiteral("DSeleziona"));
    setWindowTitle(QStringLiteral("Selezione..."));
    setModal(true);

    {
        BusyCursor busy;
        if (!RegistrySearch::openSelection(m_dm.QSel, m_kind))
            ui().error(QStringLiteral("Impossibile leggere l'elenco:\n%1").arg(m_dm.QSel.errorString()), windowTitle());
    }
    GridSel = new DataGrid;
    GridSel->setObjectName(QStringLiteral("GridSel"));
    GridSel->setAccessibleName(QStringLiteral("Elenco tra cui scegliere"));
    GridSel->setShowGrid(false);
    if (m_dm.QSel.isActive())
        GridSel->setDataset(&m_dm.QSel, {QStringLiteral("CF"), QStringLiteral("NOME")},
                            {QStringLiteral("Codice Fiscale / P.IVA"), QStringLiteral("Cognome / Denominazione")});
    GridSel->setColumnWidths({170});
    connect(GridSel, &DataGrid::rowActivated, this, &TdlgSeleziona::GridSelDblClick);

    bSeleziona = registryButton(QStringLiteral("&Seleziona"), QStringLiteral("bSeleziona"));
    bAnnulla = registryButton(QStringLiteral("&Annulla"), QStringLiteral("bAnnulla"));
    connect(bSeleziona, &QPushButton::clicked, this, &TdlgSeleziona::GridSelDblClick);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSeleziona);
    buttons->addWidget(bAnnulla);
    auto* top = new QVBoxLayout(this);
    top->addWidget(GridSel, 1);
    top->addLayout(buttons);
    resize(560, 460);
    setDefaultButton(bSeleziona);
    GridSel->setFocus();
}

void TdlgSeleziona::GridSelDblClick()
{
    Query& q = m_dm.QSel;
    if (!q.isActive() || q.isEmpty() || q.recNo() < 0)
        return;
    m_id = q.integer(QStringLiteral("ID"));
    if (m_kind != QLatin1Char('R') && m_kind != QLatin1Char('P'))
        m_idComune = q.integer(QStringLiteral("ID_COMUNE"));
    accept();
}

void TdlgSeleziona::done(int result)
{
    if (result != QDialog::Accepted)
        m_id = 0;
    m_dm.QSel.close();
    QDialog::done(result);
}

} // namespace zol
