/*
 * Lets the user pick the filing that the selected requests are copied into. exec() first fills the
 * private query through openCopyTargets and makes the last target current. Seleziona or a row
 * activation stores that target's ID_DENUNCIA in IdDenuncia and accepts. Every ending goes through
 * done(), which closes the query, so each showing reads the list again.
 */
#include "filings/forms/TdlgSelDenuncia.h"

#include "archive/Tdm.h"
#include "filings/FilingRequests.h"
#include "forms/DataGrid.h"
#include "forms/FormLayout.h"
#include "forms/ListRefresh.h"
#include "interaction/Interaction.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

TdlgSelDenuncia::TdlgSelDenuncia(Tdm& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_query(&dm, QStringLiteral("qSelDenuncia"), this)
{
    setObjectName(QStringLiteral("dlgSelDenuncia"));
    setWindowTitle(QStringLiteral("Selezione Denuncia"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_list = new DataGrid;
    m_list->setObjectName(QStringLiteral("gridDenunce"));
    m_list->setAccessibleName(QStringLiteral("Denunce di destinazione"));
    // Sorting is off, so the list keeps the order the query gives, by filing number.
    m_list->setSortable(false);
    auto* heading = new QLabel(QStringLiteral("&Denuncia di destinazione:"));
    // The label's Alt+D moves the focus to the list.
    heading->setBuddy(m_list);

    bSeleziona = new QPushButton(QStringLiteral("&Seleziona"));
    bSeleziona->setObjectName(QStringLiteral("bSeleziona"));
    bAnnulla = new QPushButton(QStringLiteral("&Annulla"));
    bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
    bAggiorna = refreshButton(QStringLiteral("A&ggiorna"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bAggiorna);
    buttons->addStretch(1);
    buttons->addWidget(bSeleziona);
    buttons->addWidget(bAnnulla);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(420, 300);

    setDefaultButton(bSeleziona);
    connect(bSeleziona, &QPushButton::clicked, this, &TdlgSelDenuncia::bSelezionaClick);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &DataGrid::rowActivated, this, &TdlgSelDenuncia::bSelezionaClick);
    installRefresh(
        this, {m_list}, [this] { bAggiornaClick(); }, bAggiorna);
    setTabOrder(m_list, bAggiorna);
    setTabOrder(bAggiorna, bSeleziona);
    setTabOrder(bSeleziona, bAnnulla);
}

TdlgSelDenuncia::~TdlgSelDenuncia() = default;

void TdlgSelDenuncia::load()
{
    // Reset first, so a cancelled or empty choice leaves IdDenuncia at 0.
    IdDenuncia = 0;
    if (!openCopyTargets(m_dm, m_query)) {
        ui().error(QStringLiteral("Impossibile leggere l'elenco delle denunce.\n") + m_query.errorString(),
                   QStringLiteral("ZOL"));
    }
    // The grid is bound even after a failed read, so exec() still opens the dialog, empty.
    m_list->setDataset(&m_query, {QStringLiteral("ANNO"), QStringLiteral("DESCRIZIONE")},
                       {QStringLiteral("Annualità"), QStringLiteral("Descrizione")});
    m_list->setColumnWidths({90});
    // With no target the user is told, and the dialog still opens; Seleziona then does nothing.
    if (m_query.isEmpty()) {
        ui().information(QStringLiteral("Non vi sono denuncie in cui copiare la richiesta selezionata.\n"
                                        "E' necessario creare una nuova denuncia della stesssa annualità di "
                                        "quella corrente."),
                         QStringLiteral("ZOL"));
        return;
    }
    // The last row of the list is made current.
    m_query.last();
    ui().information(QStringLiteral("Selezionare la denuncia di destinazione, ovvero la denuncia nella quale\n"
                                    " copiare le richieste selezionate."),
                     QStringLiteral("ZOL"));
}

int TdlgSelDenuncia::exec()
{
    load();
    m_list->setFocus();
    return QDialog::exec();
}

void TdlgSelDenuncia::bSelezionaClick()
{
    // No choice is made without an open, non-empty list and a current row.
    if (!m_query.isActive() || m_query.isEmpty() || m_query.recNo() < 0)
        return;
    // Read before accept(), because accept() reaches done(), which closes the query.
    IdDenuncia = m_query.integer(QStringLiteral("ID_DENUNCIA"));
    accept();
}

void TdlgSelDenuncia::bAggiornaClick()
{
    if (!m_query.isActive())
        return;
    BusyCursor busy;
    // Reads the list again, keeping the current filing by ID_DENUNCIA.
    if (!rereadKeepingPlace(m_list, m_query, QStringLiteral("ID_DENUNCIA")))
        ui().error(QStringLiteral("Impossibile leggere l'elenco delle denunce.\n") + m_query.errorString(),
                   QStringLiteral("ZOL"));
}

void TdlgSelDenuncia::done(int result)
{
    // accept() and reject() both end here, so the query is closed whichever way the dialog ends.
    QDialog::done(result);
    // The list is read again at the next showing.
    m_query.close();
}

} // namespace zol
