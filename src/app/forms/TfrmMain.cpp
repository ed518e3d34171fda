/*
 * The main window's life is implemented here. The constructor builds the three pages, the status
 * bar and the default launchers, binds the filings list to ttDENUNCE and installs the F5 reread.
 * The first showing defers FormShow to the event loop. FormShow waits out the splash and frees it,
 * offers the update check at most once in seven days, opens the settings while the Ente is not set
 * up, and emits formShown. Closing asks for confirmation unless an update setup was launched.
 */
#include "app/forms/TfrmMain.h"

#include "app/forms/DenunceListModel.h"
#include "app/forms/TdlgAboutBox.h"
#include "app/forms/TdlgImpostazioni.h"
#include "app/forms/TdlgMemo.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "filings/forms/TdlgDenunce.h"
#include "forms/DatasetBinder.h"
#include "forms/Guarded.h"
#include "forms/Keyboard.h"
#include "forms/ListRefresh.h"
#include "interaction/Interaction.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/TdlgRicerca.h"
#include "reports/forms/TdlgReports.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace zol {

TfrmMain::TfrmMain(Tdm& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ZOL - Comunicazione dei comuni in materia di edilizia"));
    installKeyboardConventions(); // Enter presses the focused button

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // buildGestione creates m_list and m_model; the binder and the refresh set up below use
    // m_list, so the pages must be built first.
    m_pages->addTab(buildPrincipale(), QStringLiteral("&Principale"));
    m_pages->addTab(buildGestione(), QStringLiteral("&Gestione dei dati"));
    m_pages->addTab(buildUtilita(), QStringLiteral("U&tilità"));
    setCentralWidget(m_pages);
    // The size the window takes when the user restores it from maximised.
    resize(1100, 720);

    m_statusEnte = new QLabel;
    m_statusEnte->setObjectName(QStringLiteral("statusEnte"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_statusEnte, 1);
    auto* version = new QLabel(versionText());
    version->setObjectName(QStringLiteral("statusVersione"));
    statusBar()->addPermanentWidget(version);
    // Shows "non impostato" while the denomination is blank; it is refreshed again after the
    // settings dialog closes.
    updateStatusBar();

    // Created once and parented to the window, so every click reuses the same history dialog.
    m_memo = new TdlgMemo(this);
    launchers.salvataggio = [this] { bSalvataggioClick(); };
    launchers.ripristino = [this] { bRipristinoClick(); };
    launchers.ripara = [this] { bRiparaClick(); };
    launchers.aggiornamenti = [this] { bUtilAggClick(); };
    launchers.scrivici = [this] { bUtilEmailClick(); };
    launchers.denunce = [this] {
        TdlgDenunce denunce(m_dm, this);
        denunce.exec();
        // The filing may have changed state (a file created) or year while the window was open.
        m_dm.ttDENUNCE.refresh();
    };
    // The registries and their search.
    launchers.richiedenti = [this] { TfrmRichPers(m_dm, this).exec(); };
    launchers.professionisti = [this] { TfrmProfessionisti(m_dm, this).exec(); };
    launchers.imprese = [this] { TfrmImprese(m_dm, this).exec(); };
    launchers.ricerca = [this] { TdlgRicerca(m_dm, this).exec(); };
    launchers.reports = [this] { ShowReports(m_dm, this); };

    // The list follows the current filing, and a filing chosen in the list becomes the current one.
    new DatasetBinder(m_list, &m_dm.ttDENUNCE, this);
    // F5: the filings as they are now in the archive (other clerks' new filings, files created).
    installRefresh(this, {m_list}, guarded(m_dm, [this] {
                       BusyCursor busy;
                       // An error is shown only when the reread failed while the table is open and
                       // not being edited; any other failure passes silently.
                       if (!rereadKeepingPlace(m_list, m_dm.ttDENUNCE, QStringLiteral("ID_DENUNCIA")) &&
                           m_dm.ttDENUNCE.isActive() && !m_dm.ttDENUNCE.isEditing())
                           ui().error(m_dm.ttDENUNCE.errorString(), QStringLiteral("ZOL"));
                   }));
}

TfrmMain::~TfrmMain()
{
    // m_splash is a QPointer, so if the splash has already been freed it reads null and the delete
    // does nothing.
    delete m_splash;
}

void TfrmMain::updateStatusBar()
{
    const QString ente = m_dm.EnteSettings.DENOMINAZIONE.trimmed();
    m_statusEnte->setText(
        QStringLiteral("Ente: %1    Archivio: %2")
            .arg(ente.isEmpty() ? QStringLiteral("non impostato") : ente, QDir::toNativeSeparators(m_dm.dataFolder())));
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing runs FormShow; restoring the window from minimised shows it again
    // without it.
    if (m_shown)
        return;
    m_shown = true;
    // After the window has been painted once.
    QTimer::singleShot(0, this, &TfrmMain::FormShow);
}

void TfrmMain::FormShow()
{
    // The splash stays up for splashSeconds (2 by default) before it is freed.
    WaitSeconds(splashSeconds);
    delete m_splash;
    m_pages->setCurrentIndex(0);

    TEnteSettings& s = m_dm.EnteSettings;
    const int day = dayNumber(today());
    // The question comes once seven days have passed since the last check: last asked on day 100,
    // it is asked again from day 107.
    if (day - s.PROVAUPDATE >= 7) {
        const int answer =
            ui().message(QStringLiteral("Verifica aggiornamenti"),
                         QStringLiteral("Si vuole verificare se è disponibile qualche aggiornamento del Programma ?"),
                         Interaction::Icon::Question, Interaction::Yes | Interaction::No, Interaction::Yes);
        if (answer == Interaction::Yes)
            run(launchers.aggiornamenti);
    }
    // Recorded whatever the answer, so a No postpones the question for seven more days.
    s.PROVAUPDATE = day;
    // updateStarted is set once the update dialog has launched a setup; the Ente checks below are
    // then skipped.
    if (updateStarted) {
        // The window is closing for the new version's setup.
        emit formShown();
        return;
    }

    // A first run or a missing cadastral code opens the settings at once; otherwise a blank
    // denomination only gets a notice.
    if (s.PRIMAESECUZIONE || s.BELFIORE.isEmpty())
        btnConfigurazioneClick();
    else if (s.DENOMINAZIONE.trimmed().isEmpty())
        ui().information(QStringLiteral("I dati dell'Ente non sono completi."), QStringLiteral("ZOL"));
    emit formShown();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // During an update setup the window closes without asking.
    if (updateStarted) {
        event->accept();
        return;
    }
    // No is the default button, so Enter keeps the program running; only a Yes lets the close
    // through.
    const int answer =
        ui().message(QStringLiteral("Fine programma"), QStringLiteral("Si vuole terminare il programma ?"),
                     Interaction::Icon::Information, Interaction::Yes | Interaction::No, Interaction::No);
    if (answer == Interaction::No)
        event->ignore();
    else
        event->accept();
}

void TfrmMain::btnConfigurazioneClick()
{
    // Created at each click and deleted after exec, so every opening starts again from
    // dm.EnteSettings; the status bar then shows any new denomination.
    auto* dlg = new TdlgImpostazioni(m_dm, this);
    dlg->exec();
    delete dlg;
    updateStatusBar();
}

// ProgramFolder() is joined to the relative path as it stands, so it has to end with a separator.
void TfrmMain::openDocument(const QString& relativePath)
{
    // A missing document is the desktop's business: the program says nothing of its own.
    ui().openUrl(QUrl::fromLocalFile(m_dm.ProgramFolder() + relativePath));
}

void TfrmMain::btnGuidaClick()
{
    openDocument(manualPath());
}

void TfrmMain::btnInfoClick()
{
    auto* box = new TdlgAboutBox(this);
    box->setVersion(versionText());
    box->exec();
    delete box;
}

void TfrmMain::btnUscitaClick()
{
    close();
}

void TfrmMain::bUtilHistClick()
{
    m_memo->exec();
}

void TfrmMain::run(const std::function<void()>& launcher)
{
    // An empty launcher does nothing; a set one runs through runGuarded with the data module.
    if (launcher)
        runGuarded(&m_dm, launcher);
}

void TfrmMain::yearButtonClick(int year)
{
    // The filing window opens only when CreateDenuncia succeeds for that year.
    if (CreateDenuncia(m_dm, year))
        run(launchers.denunce);
}

void TfrmMain::listadenunceDblClick()
{
    // Activating an empty list does nothing.
    if (m_dm.ttDENUNCE.rowCount() > 0)
        run(launchers.denunce);
}

} // namespace zol
