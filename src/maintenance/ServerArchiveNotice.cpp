/*
 * Tells the user, in Italian and naming the server, why a file-level utility does not run on a
 * server archive, and shows that text through ui(). serverArchiveNotice returns an empty text on
 * the embedded archive, which refusedOnServerArchive reads as "go on".
 */
#include "maintenance/ServerArchiveNotice.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"

namespace zol {

QString serverArchiveNotice(const Tdm& dm, FileMaintenance utility)
{
    if (!dm.isServerArchive())
        return {};
    const QString where = dm.serverParams()->describe();
    switch (utility) {
    case FileMaintenance::Repair:
        return QStringLiteral("L'archivio è sul server PostgreSQL (%1), che custodisce da sé l'integrità delle sue "
                              "tabelle: non c'è nulla da riparare.")
            .arg(where);
    }
    return {};
}

bool refusedOnServerArchive(Tdm& dm, FileMaintenance utility)
{
    const QString notice = serverArchiveNotice(dm, utility);
    if (notice.isEmpty())
        return false;
    ui().information(notice);
    return true;
}

} // namespace zol
