// zolctl repair: rebuilds tables of a program folder's archive, as "Ripara archivi" does.
#include "archive/Tdm.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "maintenance/RepairTable.h"
#include "archive/TableSwap.h"
#include "archive/ServerConnection.h"

namespace zol::cli {
namespace {

// On the server nothing is rebuilt: the notice, then each table counted and read.
int checkServer(const ServerParams& params, QStringList tables)
{
    // The notice is written and flushed before connecting, so it appears even if the connection
    // then fails or takes a while.
    out() << serverIntegrityNotice(params) << "\n";
    out().flush();
    ServerConnection server;
    if (!server.open(params)) {
        err() << QStringLiteral("Collegamento con %1 non riuscito: %2").arg(params.describe(), server.errorText())
              << "\n";
        return 1;
    }
    // With no table named, every table the data module knows is checked.
    if (tables.isEmpty())
        tables = Tdm::tableNames();
    int failures = 0;
    for (const QString& name : tables) {
        // Nothing is repaired here; the outcome reports whether the table could be counted and
        // read, and how many rows were readable.
        const RepairOutcome r = CheckServerTable(server, name, {});
        if (r.ok) {
            out() << "Tabella " << name << ": Controllata, " << r.rowsReadable << " righe lette.\n";
        } else {
            // A failing table does not stop the loop; the remaining tables are still checked.
            ++failures;
            out() << "Tabella " << name << ": Errore durante il controllo.\n";
            err() << "Tabella " << name << ": " << r.reason << "\n";
        }
        out().flush();
        err().flush();
    }
    // Exits with 0 only if every table passed; one failure is enough for 1.
    return failures == 0 ? 0 : 1;
}

int runRepair(const QStringList& arguments)
{
    QStringList args = arguments;
    std::optional<ServerParams> server;
    if (!takeServerOptionForFolder(&args, &server)) // with --server no CARTELLA: the current folder
        return 2;
    if (args.isEmpty()) {
        err() << "uso: zolctl repair CARTELLA [TABELLA...]\n"
                 "     zolctl repair --server DSN [TABELLA...]\n";
        return 2;
    }
    const QString folder = archiveFolderArgument(args.at(0), &server);
    if (folder.isEmpty())
        return 1;
    // A server archive is only checked, and the function returns before any local setup. The
    // remaining arguments are the table names.
    if (server)
        return checkServer(*server, args.mid(1));
    ConfirmingInteraction batch;
    InteractionGuard guard(&batch);
    Tdm dm(folder); // not opened: the tables are repaired while nothing holds them
    // Runs before the tables are listed, so that an interrupted restore is dealt with before the
    // repair looks at the data folder's files.
    settleInterruptedRestore(dm.dataFolder());
    // Explicit names are used as given. Otherwise the tables are those found in the data folder,
    // and an empty folder ends the run with 1.
    const QStringList tables = args.size() > 1 ? args.mid(1) : repairableTables(dm.dataFolder());
    if (tables.isEmpty()) {
        err() << "Nella cartella dei dati non c'è nessuna tabella.\n";
        return 1;
    }
    int failures = 0;
    for (const QString& name : tables) {
        err() << "Riparazione tabella " << name << "...\n";
        err().flush();
        // Starting at -1 makes the first percentage always print. After that, only changes are
        // printed: the sequence 0, 0, 1, 1 prints 0 and 1.
        int last = -1;
        const RepairOutcome r = RepairTable(dm, name, [&last](int percent) {
            if (percent != last) {
                last = percent;
                err() << percent << "%\n";
                err().flush();
            }
        });
        if (r.ok) {
            // rowsRecovered is the number of rows the rebuilt table kept.
            out() << "Tabella " << name << ": Riparata. (" << r.rowsRecovered << " righe)\n";
        } else {
            ++failures;
            out() << "Tabella " << name << ": Errore durante la riparazione.\n";
            err() << "Tabella " << name << ": " << r.reason << "\n";
        }
        out().flush();
        err().flush();
    }
    // As with the server check, every table is attempted, and any single failure gives exit code
    // 1.
    return failures == 0 ? 0 : 1;
}

} // namespace

ZOL_CLI_COMMAND("repair",
                "repair CARTELLA [TABELLA...]   ripara le tabelle indicate (nome con o senza .DAT), o tutte\n"
                "  zolctl repair --server DSN [TABELLA...]\n"
                "                     sul server: nessuna riparazione, ogni tabella viene contata e letta",
                runRepair);

} // namespace zol::cli
