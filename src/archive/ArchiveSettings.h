#pragma once

#include <QString>

namespace zol {

class IniFile;

// Which archive the program works on, from the section [ARCHIVIO] of ZOL.INI:
//
//   [ARCHIVIO]
//   MOTORE=SQLITE | POSTGRESQL
//   SERVER=host name, address, or the folder of the server's Unix socket
//   PORTA=5432
//   DATABASE=name of the database
//   UTENTE=role the program connects as (empty: the user's own login name)
//   SSL=disable | allow | prefer | require | verify-ca | verify-full
//
// The embedded archive (the table files of dati/) is the default, also when the section or the
// key is missing. The password of the server archive is never kept here: it comes from
// PostgreSQL's own password file (PGPASSFILE, or .pgpass in the user's home folder).
struct ArchiveSettings
{
    enum class Engine { Sqlite, PostgreSql };
    Engine engine = Engine::Sqlite;
    QString server;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode = QStringLiteral("prefer");

    bool isServer() const { return engine == Engine::PostgreSql; }
    bool operator==(const ArchiveSettings& o) const
    {
        return engine == o.engine && server == o.server && port == o.port && database == o.database &&
               user == o.user && sslMode == o.sslMode;
    }
};

// The values sslmode takes, in order of strength.
bool isValidSslMode(const QString& mode);

// Reads [ARCHIVIO]. A value the program cannot use (an unknown engine, a port that is not a
// number from 1 to 65535, an unknown SSL mode, a server archive without SERVER or DATABASE, a
// password written in the file) makes it return false with an Italian error naming the key and
// the value; settings then holds the defaults, so that nothing connects to a half-read server.
bool archiveSettingsFromIni(const IniFile& ini, ArchiveSettings* settings, QString* error);

// Writes [ARCHIVIO]: MOTORE always; the server's keys when the server archive is chosen, and
// also when they were in the file before (so that switching back to the embedded archive keeps
// them for later). Never a password: a PASSWORD key found there is taken out.
void archiveSettingsToIni(const ArchiveSettings& settings, IniFile& ini);

// ZOL.INI of a program folder, read and written keeping every other section and key as it was.
bool readArchiveSettingsFile(const QString& path, ArchiveSettings* settings, QString* error);
bool writeArchiveSettingsFile(const QString& path, const ArchiveSettings& settings, QString* error);

} // namespace zol
