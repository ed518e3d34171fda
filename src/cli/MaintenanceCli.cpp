#include "cli/MaintenanceCli.h"

#include "cli/CliCommand.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace zol::cli {

ConfirmingInteraction::ConfirmingInteraction() : BatchInteraction(err()) {}

int ConfirmingInteraction::message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton)
{
    if (buttons & Yes)
        setAnswer(text, Yes);
    return BatchInteraction::message(title, text, icon, buttons, defaultButton);
}

MaintenanceObserver stderrObserver()
{
    auto last = std::make_shared<int>(-1);
    MaintenanceObserver o;
    o.log = [](const QString& line) {
        err() << line << "\n";
        err().flush();
    };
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
    QString path = QDir::fromNativeSeparators(folder.absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace zol::cli
