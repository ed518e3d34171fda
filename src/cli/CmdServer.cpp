#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "cli/CliCommand.h"

namespace {

using namespace zol::cli;

// zolctl server init DSN: lays out a new server archive in an empty database. The password
// comes from the connection string or PostgreSQL's password file; nothing is ever asked.
int runServerInit(const QStringList& args)
{
    if (args.size() != 1) {
        err() << "uso: zolctl server init DSN\n";
        return 2;
    }
    zol::ServerParams params;
    QString error;
    if (!zol::ServerParams::fromDsn(args.first(), &params, &error)) {
        err() << error << "\n";
        return 1;
    }
    zol::ServerConnection connection;
    if (!connection.open(params)) {
        err() << "Impossibile collegarsi al server: " << connection.errorText() << "\n";
        return 1;
    }
    int municipalities = 0;
    if (!zol::ServerSchema::initialise(connection, &error, &municipalities,
                                       [](const QString& step) { out() << step << "\n" << Qt::flush; })) {
        err() << error << "\n";
        return 1;
    }
    out() << "Archivio creato in " << params.describe() << ": " << zol::Schema::tables().size() << " tabelle, "
          << municipalities << " comuni.\n";
    return 0;
}

int runServer(const QStringList& args)
{
    if (!args.isEmpty() && args.first() == QLatin1String("init"))
        return runServerInit(args.mid(1));
    err() << "uso: zolctl server init DSN\n";
    return 2;
}

} // namespace

ZOL_CLI_COMMAND("server", "server init DSN    crea l'archivio sul server PostgreSQL (database vuoto) e vi carica i comuni",
                runServer);
