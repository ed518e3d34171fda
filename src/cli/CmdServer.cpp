// zolctl server: the server archive for IT staff. init lays it out in an empty database; importa
// moves a program folder's archive into it; esporta makes a new program folder from it. The
// password comes from the connection string or PostgreSQL's password file; nothing is ever asked.
#include "archive/Comuni.h"
#include "archive/Schema.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/ServerTransfer.h"
#include "archive/Tdm.h"
#include "cli/BatchInteraction.h"
#include "cli/CliCommand.h"
#include "cli/MaintenanceCli.h"
#include "upgrade/RequestMigration.h"
#include "upgrade/UnattendedMigration.h"
#include "upgrade/UpgradeAtStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace zol::cli;

const QString kUsage = QStringLiteral("uso: zolctl server init DSN\n"
                                      "     zolctl server importa CARTELLA DSN\n"
                                      "     zolctl server esporta DSN CARTELLA\n");

// Opens the server named by dsn; on failure writes why and returns false: nothing is created.
bool connect(const QString& dsn, zol::ServerConnection* connection)
{
    zol::ServerParams params;
    QString error;
    if (!zol::ServerParams::fromDsn(dsn, &params, &error)) {
        err() << error << "\n";
        return false;
    }
    if (!connection->open(params)) {
        err() << "Impossibile collegarsi al server: " << connection->errorText() << "\n";
        return false;
    }
    return true;
}

void step(const QString& line)
{
    out() << line << "\n" << Qt::flush;
}

void printCounts(const zol::ServerTransfer& transfer)
{
    for (const auto& c : transfer.counts())
        out() << "  " << c.first.leftJustified(16) << QString::number(c.second).rightJustified(8)
              << (c.second == 1 ? " riga" : " righe") << "\n";
}

// Copies the files of an archive's data folder (the table files and whatever the engine keeps
// beside them) into dati/ of work. False, with the reason, when the folder is missing, the working
// folder has no room for them, or a file cannot be copied.
bool copyArchive(const QString& dataFolder, const QTemporaryDir& work, QString* why)
{
    const QDir source(dataFolder);
    if (!QFileInfo(dataFolder).isDir()) {
        *why = QStringLiteral("La cartella dei dati %1 non esiste.").arg(QDir::toNativeSeparators(dataFolder));
        return false;
    }
    if (!work.isValid()) {
        *why = QStringLiteral("Impossibile creare una cartella di lavoro: %1").arg(work.errorString());
        return false;
    }
    const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    qint64 bytes = 0;
    for (const QFileInfo& f : files)
        bytes += f.size();
    const qint64 room = QStorageInfo(work.path()).bytesAvailable();
    if (room >= 0 && bytes > room) {
        *why = QStringLiteral("Nella cartella di lavoro %1 ci sono %2 MB liberi, l'archivio ne occupa %3.")
                   .arg(QDir::toNativeSeparators(work.path()))
                   .arg(room / (1024 * 1024))
                   .arg(bytes / (1024 * 1024) + 1);
        return false;
    }
    const QString target = work.path() + QStringLiteral("/dati/");
    if (!QDir().mkpath(target)) {
        *why = QStringLiteral("Impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    for (const QFileInfo& f : files) {
        QFile file(f.absoluteFilePath());
        if (!file.copy(target + f.fileName())) {
            *why = QStringLiteral("Impossibile copiare %1: %2")
                       .arg(QDir::toNativeSeparators(f.absoluteFilePath()), file.errorString());
            return false;
        }
    }
    return true;
}

int runServerInit(const QStringList& args)
{
    if (args.size() != 1) {
        err() << "uso: zolctl server init DSN\n";
        return 2;
    }
    zol::ServerConnection connection;
    if (!connect(args.first(), &connection))
        return 1;
    int municipalities = 0;
    QString error;
    if (!zol::ServerSchema::initialise(connection, &error, &municipalities, step)) {
        err() << error << "\n";
        return 1;
    }
    out() << "Archivio creato in " << connection.params().describe() << ": " << zol::Schema::tables().size()
          << " tabelle, " << municipalities << " comuni.\n";
    return 0;
}

int runServerImport(const QStringList& args)
{
    if (args.size() != 2) {
        err() << "uso: zolctl server importa CARTELLA DSN\n";
        return 2;
    }
    const QString folder = programFolderArgument(args.at(0));
    if (folder.isEmpty())
        return 1;
    zol::ServerConnection connection;
    if (!connect(args.at(1), &connection))
        return 1;
    zol::ServerTransfer transfer(connection);
    transfer.setStepFunction(step);
    if (!transfer.checkImportTarget()) {
        err() << transfer.errorString() << "\n";
        return 1;
    }

    // The archive is opened as the program opens it (an older layout upgraded, a damaged table
    // named, or repaired as the program offers), but on a copy of its table files in a working
    // folder: the program folder is left exactly as it was, whatever its ZOL.INI says of the
    // archive to use, and it stays the way back should anything go wrong.
    QTemporaryDir work;
    QString why;
    if (!copyArchive(folder + QStringLiteral("dati/"), work, &why)) {
        err() << "L'archivio in " << QDir::toNativeSeparators(folder) << " non può essere importato: " << why << "\n";
        return 1;
    }
    const QString copy = work.path() + QLatin1Char('/');
    {
        BatchInteraction batch(err());
        zol::InteractionGuard guard(&batch);
        zol::Tdm dm(copy);
        dm.readSettings = nullptr;
        dm.writeSettings = nullptr;
        zol::installUpgrade(dm, std::make_shared<zol::UnattendedMigrationDialogs>([](const QString& line) {
                                err() << line << "\n" << Qt::flush;
                            }));
        dm.DataModuleCreate();
        why = dm.startError();
        dm.DataModuleDestroy();
        if (!why.isEmpty()) {
            err() << "L'archivio in " << QDir::toNativeSeparators(folder) << " non può essere importato: " << why
                  << "\n";
            return 1;
        }
    }
    const QString dataFolder = copy + QStringLiteral("dati/");

    if (!transfer.importArchive(dataFolder)) {
        for (const QString& line : transfer.problems())
            err() << line << "\n";
        err() << transfer.errorString() << "\n";
        return 1;
    }
    out() << "Archivio importato in " << connection.params().describe() << ":\n";
    printCounts(transfer);
    return 0;
}

int runServerExport(const QStringList& args)
{
    if (args.size() != 2) {
        err() << "uso: zolctl server esporta DSN CARTELLA\n";
        return 2;
    }
    zol::ServerConnection connection;
    if (!connect(args.at(0), &connection))
        return 1;
    zol::ServerTransfer transfer(connection);
    transfer.setStepFunction(step);
    if (!transfer.exportArchive(args.at(1))) {
        err() << transfer.errorString() << "\n";
        return 1;
    }
    out() << "Archivio esportato in " << QDir::toNativeSeparators(QDir(args.at(1)).absolutePath()) << ":\n";
    printCounts(transfer);
    return 0;
}

int runServer(const QStringList& args)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("init"))
        return runServerInit(args.mid(1));
    if (verb == QLatin1String("importa"))
        return runServerImport(args.mid(1));
    if (verb == QLatin1String("esporta"))
        return runServerExport(args.mid(1));
    err() << kUsage;
    return 2;
}

} // namespace

ZOL_CLI_COMMAND("server",
                "server init DSN    crea l'archivio sul server PostgreSQL (database vuoto) e vi carica i comuni\n"
                "  zolctl server importa CARTELLA DSN\n"
                "                     copia l'archivio della cartella del programma in un archivio appena creato\n"
                "                     sul server; un archivio di una versione precedente viene aggiornato su una\n"
                "                     copia di lavoro, la cartella resta com'era\n"
                "  zolctl server esporta DSN CARTELLA\n"
                "                     crea una nuova cartella del programma con l'archivio del server",
                runServer);
