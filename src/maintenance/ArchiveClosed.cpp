/*
 * Closes the connection and all tables on construction; the destructor settles any interrupted
 * restore, reopens the connection, then the tables, and shows the first failure.
 */
#include "maintenance/ArchiveClosed.h"

#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "archive/TableSwap.h"

namespace zol {

ArchiveClosed::ArchiveClosed(Tdm& dm) : m_dm(dm)
{
    m_dm.closeConnection();
    m_dm.CloseTables();
}

ArchiveClosed::~ArchiveClosed()
{
    settleInterruptedRestore(m_dm.dataFolder());
    if (!m_dm.openConnection()) {
        ui().error(m_dm.errorString());
        return;
    }
    if (!m_dm.OpenTables())
        ui().error(m_dm.startError());
}

} // namespace zol
