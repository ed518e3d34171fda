/*
 * Reads and writes the [ARCHIVIO] section of an INI file as ArchiveSettings. Reading goes from
 * file to IniFile to archiveSettingsFromIni. That function picks the engine, refuses a PASSWORD
 * key, checks the port and SSL mode, and for the server engine demands SERVER and DATABASE. On any
 * failure the caller's settings are left at their defaults and the error names the key and
 * section. Writing loads the existing file first, overwrites only this section's keys and saves
 * it.
 */
#include "archive/ArchiveSettings.h"

#include "archive/Settings.h"

#include <QDir>
#include <QStringList>

namespace zol {
namespace {

// Every key this file reads or writes lives in this one section.
const QString kSection = QStringLiteral("ARCHIVIO");

// Builds the position part of an error: where("PORTA") gives "PORTA nella sezione [ARCHIVIO]".
QString where(const QString& key)
{
    return QStringLiteral("%1 nella sezione [%2]").arg(key, kSection);
}

// Lets each check set the error and return in one statement; error may be null, and then only
// false comes back.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// The comparison is case-sensitive; the reader lowercases the value first, so "Require" passes as
// "require".
bool isValidSslMode(const QString& mode)
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"),    QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

bool archiveSettingsFromIni(const IniFile& ini, ArchiveSettings* settings, QString* error)
{
    *settings = ArchiveSettings();
    // Built apart and copied out only when every check passes, so a failure leaves *settings at
    // the defaults assigned just above.
    ArchiveSettings s;
    const QString engine = ini.value(kSection, QStringLiteral("MOTORE")).trimmed();
    // A missing or empty MOTORE means the embedded SQLite archive; case is ignored, so "sqlite" or
    // "PostgreSQL" are both accepted.
    if (engine.isEmpty() || engine.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0)
        s.engine = ArchiveSettings::Engine::Sqlite;
    else if (engine.compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0)
        s.engine = ArchiveSettings::Engine::PostgreSql;
    else
        return fail(error, QStringLiteral("Valore non valido per %1: «%2» (ammessi SQLITE o POSTGRESQL).")
                               .arg(where(QStringLiteral("MOTORE")), engine));

    // A password here would sit in clear on the office's shared folder: refuse it rather than
    // use it, whichever archive is chosen.
    if (ini.contains(kSection, QStringLiteral("PASSWORD")))
        return fail(error, QStringLiteral("La chiave PASSWORD nella sezione [%1] non è ammessa: la password "
                                          "dell'archivio non va scritta in ZOL.INI ma nel file delle password di "
                                          "PostgreSQL (.pgpass). Toglierla dal file.")
                               .arg(kSection));

    // Read whichever engine is chosen, though only the server engine requires them below.
    s.server = ini.value(kSection, QStringLiteral("SERVER")).trimmed();
    s.database = ini.value(kSection, QStringLiteral("DATABASE")).trimmed();
    s.user = ini.value(kSection, QStringLiteral("UTENTE")).trimmed();

    // An absent PORTA keeps the port ArchiveSettings() starts with; a present one must be a whole
    // number from 1 to 65535, so "0", "70000" or "54a" are refused.
    const QString port = ini.value(kSection, QStringLiteral("PORTA")).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n < 1 || n > 65535)
            return fail(error, QStringLiteral("Valore non valido per %1: «%2» (un numero da 1 a 65535).")
                                   .arg(where(QStringLiteral("PORTA")), port));
        s.port = n;
    }
    const QString ssl = ini.value(kSection, QStringLiteral("SSL")).trimmed();
    if (!ssl.isEmpty()) {
        // Checked and stored lowercased: "VERIFY-FULL" is stored as "verify-full", while the error
        // quotes the value as written.
        if (!isValidSslMode(ssl.toLower()))
            return fail(error, QStringLiteral("Valore non valido per %1: «%2» (ammessi disable, allow, prefer, "
                                              "require, verify-ca, verify-full).")
                                   .arg(where(QStringLiteral("SSL")), ssl));
        s.sslMode = ssl.toLower();
    }
    // Only the server engine needs a host and a database; SQLite settings pass with both empty.
    if (s.isServer()) {
        if (s.server.isEmpty())
            return fail(error, QStringLiteral("Manca il valore di %1: il nome o l'indirizzo del server dell'archivio.")
                                   .arg(where(QStringLiteral("SERVER"))));
        if (s.database.isEmpty())
            return fail(error, QStringLiteral("Manca il valore di %1: il nome del database dell'archivio.")
                                   .arg(where(QStringLiteral("DATABASE"))));
    }
    *settings = s;
    return true;
}

void archiveSettingsToIni(const ArchiveSettings& settings, IniFile& ini)
{
    ini.setValue(kSection, QStringLiteral("MOTORE"),
                 settings.isServer() ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE"));
    // A password someone wrote here by hand goes: the reader refuses the section while it is there.
    ini.remove(kSection, QStringLiteral("PASSWORD"));
    // With SQLite chosen and no SERVER key in the file, no server key is written; if the file
    // already has SERVER, all five are rewritten from settings even for SQLite.
    const bool keep = settings.isServer() || ini.contains(kSection, QStringLiteral("SERVER"));
    if (!keep)
        return;
    ini.setValue(kSection, QStringLiteral("SERVER"), settings.server);
    // The port is written as a number even when the file had no PORTA key.
    ini.setValue(kSection, QStringLiteral("PORTA"), QString::number(settings.port));
    ini.setValue(kSection, QStringLiteral("DATABASE"), settings.database);
    ini.setValue(kSection, QStringLiteral("UTENTE"), settings.user);
    ini.setValue(kSection, QStringLiteral("SSL"), settings.sslMode);
}

bool readArchiveSettingsFile(const QString& path, ArchiveSettings* settings, QString* error)
{
    IniFile ini;
    // A file that cannot be loaded also resets *settings, as archiveSettingsFromIni does when a
    // check fails.
    if (!ini.load(path)) {
        *settings = ArchiveSettings();
        return fail(error, QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path),
                                                                             ini.errorString()));
    }
    if (!archiveSettingsFromIni(ini, settings, error)) {
        // Prefixes the file path in native separators, so the message reads "path: Valore non
        // valido per …".
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), *error);
        return false;
    }
    return true;
}

bool writeArchiveSettingsFile(const QString& path, const ArchiveSettings& settings, QString* error)
{
    IniFile ini;
    // Loading first keeps the file's other sections and keys; a file that fails to load is not
    // written.
    if (!ini.load(path))
        return fail(error, QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path),
                                                                             ini.errorString()));
    archiveSettingsToIni(settings, ini);
    if (!ini.save(path))
        return fail(error, QStringLiteral("Impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(path),
                                                                              ini.errorString()));
    return true;
}

} // namespace zol
