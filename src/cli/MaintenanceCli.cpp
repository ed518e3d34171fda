/*
 * Support for zolctl's maintenance commands: an interaction that confirms every Yes question, an
 * observer that reports progress on standard error, and parsing of the program folder and
 * "--server DSN" arguments. Folders are returned absolute, with forward slashes and a trailing
 * '/'. The server option must be taken out of the arguments before the folder argument is read.
 * archiveFolderArgument reads the folder's ZOL.INI only when no server was given on the command
 * line.
 */
#include "cli/MaintenanceCli.h"

#include "archive/ArchiveSettings.h"
#include "cli/CliCommand.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace zol::cli {

// All messages and answers of this interaction go to standard error.
ConfirmingInteraction::ConfirmingInteraction() : BatchInteraction(err()) {}

// When Yes is among the offered buttons, Yes is recorded as the answer to this exact text before
// the base class replies. Other messages, such as Ok-only ones, get the base class's usual answer.
int ConfirmingInteraction::message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton)
{
    if (buttons & Yes)
        setAnswer(text, Yes);
    return BatchInteraction::message(title, text, icon, buttons, defaultButton);
}

MaintenanceObserver stderrObserver()
{
    // The shared_ptr lets every copy of the progress callback share one last value. Starting at -1
    // means the first report, even 0%, is printed.
    auto last = std::make_shared<int>(-1);
    MaintenanceObserver o;
    o.log = [](const QString& line) {
        err() << line << "\n";
        err().flush();
    };
    // Repeated values are skipped: reports of 5, 5, 6 print only "5%" and "6%".
    o.progress = [last](int percent) {
        if (percent == *last)
            return;
        *last = percent;
        err() << percent << "%\n";
        err().flush();
    };
    return o;
}

QString programFolderArgument(const QString& argument)
{
    const QFileInfo folder(argument);
    if (!folder.isDir()) {
        err() << "La cartella " << QDir::toNativeSeparators(argument) << " non esiste.\n";
        return {};
    }
    // For example, "data" given in /home/u becomes "/home/u/data/".
    QString path = QDir::fromNativeSeparators(folder.absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool takeServerOption(QStringList* args, std::optional<ServerParams>* server)
{
    // Only the first "--server" is looked for. Without it, server is left untouched and true is
    // returned.
    const int at = int(args->indexOf(QStringLiteral("--server")));
    if (at < 0)
        return true;
    // A missing or blank DSN after the option is refused before any parsing.
    if (at + 1 >= args->size() || args->at(at + 1).trimmed().isEmpty()) {
        err() << "Dopo --server va indicata la connessione al server (per esempio \"host=server dbname=zol "
                 "user=ufficio\").\n";
        return false;
    }
    ServerParams params;
    QString error;
    if (!ServerParams::fromDsn(args->at(at + 1), &params, &error)) {
        err() << error << "\n";
        return false;
    }
    // Both the option and its value are removed, so the remaining arguments parse as if "--server
    // DSN" had never been given.
    args->remove(at, 2);
    *server = params;
    return true;
}

QString currentProgramFolder()
{
    QString path = QDir::fromNativeSeparators(QDir::currentPath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// A folder without ZOL.INI returns true with server untouched, meaning the embedded archive is
// used.
bool serverOfFolder(const QString& folder, std::optional<ServerParams>* server)
{
    const QString ini = folder + QStringLiteral("ZOL.INI");
    if (!QFileInfo::exists(ini))
        return true;
    ArchiveSettings settings;
    QString error;
    if (!readArchiveSettingsFile(ini, &settings, &error)) {
        err() << error << "\n";
        return false;
    }
    if (settings.isServer())
        *server = ServerParams::fromSettings(settings);
    return true;
}

bool takeServerOptionForFolder(QStringList* args, std::optional<ServerParams>* server)
{
    if (!takeServerOption(args, server))
        return false;
    // The current folder is put first only when a server was given, so it takes the place of the
    // folder word.
    if (*server)
        args->prepend(currentProgramFolder());
    return true;
}

QString archiveFolderArgument(const QString& argument, std::optional<ServerParams>* server)
{
    const QString folder = programFolderArgument(argument);
    // The short-circuit skips ZOL.INI when --server already chose the server. An unreadable
    // ZOL.INI makes the whole argument unusable.
    if (folder.isEmpty() || (!*server && !serverOfFolder(folder, server)))
        return {};
    return folder;
}

} // namespace zol::cli
