// zolctl repair: rebuilds tables of a program folder's archive, as "Ripara archivi" does.
#include "archive/Tdm.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "maintenance/RepairTable.h"
#include "archive/TableSwap.h"

namespace zol::cli {
namespace {

int runRepair(const QStringList& args)
{
    if (args.isEmpty()) {
        err() << "uso: zolctl repair CARTELLA [TABELLA...]\n";
        return 2;
    }
    const QString folder = programFolderArgument(args.at(0));
    if (folder.isEmpty())
        return 1;
    ConfirmingInteraction batch;
    InteractionGuard guard(&batch);
    Tdm dm(folder); // not opened: the tables are repaired while nothing holds them
    settleInterruptedRestore(dm.dataFolder());
    const QStringList tables = args.size() > 1 ? args.mid(1) : repairableTables(dm.dataFolder());
    if (tables.isEmpty()) {
        err() << "Nella cartella dei dati non c'è nessuna tabella.\n";
        return 1;
    }
    int failures = 0;
    for (const QString& name : tables) {
        err() << "Riparazione tabella " << name << "...\n";
        err().flush();
        int last = -1;
        const RepairOutcome r = RepairTable(dm, name, [&last](int percent) {
            if (percent != last) {
                last = percent;
                err() << percent << "%\n";
                err().flush();
            }
        });
        if (r.ok) {
            out() << "Tabella " << name << ": Riparata. (" << r.rowsRecovered << " righe)\n";
        } else {
            ++failures;
            out() << "Tabella " << name << ": Errore durante la riparazione.\n";
            err() << "Tabella " << name << ": " << r.reason << "\n";
        }
        out().flush();
        err().flush();
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

ZOL_CLI_COMMAND("repair", "repair CARTELLA [TABELLA...]   ripara le tabelle indicate (nome con o senza .DAT), o tutte",
                runRepair);

} // namespace zol::cli
