/*
 * Installs Qt's Italian translation once per process. g_loaded holds the loaded file's path and
 * serves both as the mark that the work is done and as italianQtTextsFile()'s answer.
 */
#include "forms/ItalianTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zol {
namespace {

QString g_loaded;

} // namespace

bool installItalianQtTexts()
{
    // Empty after a failed call, so a later call tries again.
    if (!g_loaded.isEmpty())
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The Italian locale is set even when no translation file is found.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // Parented to the application, so an installed translator lives as long as the
        // application; one that fails to load is deleted. The folder beside the program is tried
        // first.
        auto* translator = new QTranslator(app);
        if (translator->load(QStringLiteral("qtbase_it"), folder)) {
            QCoreApplication::installTranslator(translator);
            g_loaded = translator->filePath();
            return true;
        }
        delete translator;
    }
    return false;
}

QString italianQtTextsFile()
{
    return g_loaded;
}

} // namespace zol
