#include "app/forms/Startup.h"

#include "app/forms/TdlgAboutBox.h"
#include "app/forms/TfrmMain.h"
#include "app/forms/WindowCalls.h"
#include "archive/Tdm.h"
#include "interaction/forms/DialogParent.h"
#include "upgrade/forms/UpgradeWindows.h"

#include <QApplication>

namespace zol {

Startup::Startup(Options options) : m_options(std::move(options)) {}

Startup::~Startup()
{
    finish();
}

bool Startup::start()
{
    connectWindowCalls();
    // The about box is the splash: shown at once, over which the archive's own windows (repair
    // progress, upgrade notice) appear while the data module opens it.
    auto* splash = new TdlgAboutBox(nullptr, TdlgAboutBox::Mode::Splash);
    splash->setVersion(versionText());
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    // While nothing else is shown, the start's messages and windows take the splash as parent,
    // and so come up above it.
    setStartupWindow(splash);

    m_dm = std::make_unique<Tdm>(m_options.programFolder);
    // What a repair at opening recovered stays readable in its window for a moment.
    m_dm->repairResultMilliseconds = m_options.repairResultMilliseconds;
    // An archive of an earlier layout is brought up to date before its tables are opened.
    installUpgradeWithWindows(*m_dm);
    // A server archive that stops answering: the user may reconnect or end the program, which
    // then leaves every window's loop and ends as after closing the main window.
    m_dm->offerReconnect = true;
    m_dm->closeProgram = [] { QCoreApplication::exit(0); };
    m_dm->DataModuleCreate();
    if (m_dm->startRefused() || m_dm->closingAfterLoss()) {
        // An archive this program must not touch: the user has been told, and the program ends.
        delete splash;
        setStartupWindow(nullptr);
        m_finished = true;
        return false;
    }

    m_main = std::make_unique<TfrmMain>(*m_dm);
    m_main->setSplash(splash);
    m_main->splashSeconds = m_options.splashSeconds;
    if (m_options.today)
        m_main->today = m_options.today;
    m_main->showMaximized();
    // Over the main window until the first showing frees it.
    splash->raise();
    return true;
}

void Startup::finish()
{
    if (m_finished || !m_dm)
        return;
    m_finished = true;
    m_main.reset();
    m_dm->DataModuleDestroy();
}

} // namespace zol
