// The utilities of the main window: backup, restore and repair work on the archive's files
// with the archive closed, and reopen it afterwards however they end; the update check and the
// message to the support desk.

#include "app/forms/TfrmMain.h"
#include "archive/Tdm.h"
#include "maintenance/ArchiveClosed.h"
#include "maintenance/SupportMessage.h"
#include "maintenance/forms/TdlgBckRstBox.h"
#include "maintenance/forms/TdlgRepairBox.h"
#include "maintenance/forms/TdlgUpdateBox.h"

#include <QDir>

namespace zol {

void TfrmMain::bSalvataggioClick()
{
    const QString backups = m_dm.ProgramFolder() + QStringLiteral("Salvataggi/");
    ArchiveClosed closed(m_dm);
    QDir().mkpath(backups);
    TdlgBckRstBox dlg(this);
    dlg.mode = TdlgBckRstBox::Backup;
    dlg.namePrefix = QStringLiteral("ZOL");
    dlg.extension = QStringLiteral("ZIP");
    dlg.targetFolder = QDir::toNativeSeparators(backups);
    dlg.dataFolder = m_dm.dataFolder();
    dlg.fileTypes = {QStringLiteral("*.dat"), QStringLiteral("*.idx")};
    dlg.server = m_dm.serverParams();
    dlg.exec();
}

void TfrmMain::bRipristinoClick()
{
    ArchiveClosed closed(m_dm);
    TdlgBckRstBox dlg(this);
    dlg.mode = TdlgBckRstBox::Restore;
    dlg.extension = QStringLiteral("zip");
    dlg.dataFolder = m_dm.dataFolder();
    dlg.server = m_dm.serverParams();
    dlg.exec();
}

void TfrmMain::bRiparaClick()
{
    TdlgRepairBox dlg(m_dm, this);
    ArchiveClosed closed(m_dm);
    dlg.Prepara(m_dm.dataFolder());
}

void TfrmMain::bUtilAggClick()
{
    TdlgUpdateBox dlg(this);
    dlg.exec();
    // The setup replaces the program: the program ends, without its question (updateStarted).
    if (dlg.setupLaunched())
        close();
}

void TfrmMain::bUtilEmailClick()
{
    Scrivici(m_dm.EnteSettings);
}

} // namespace zol
