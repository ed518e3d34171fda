/*
 * Gives each test a temporary program folder and, when ZOL_TEST_ENGINE is "server", a PostgreSQL
 * database of its own on the cluster whose socket folder is named in the file at ZOL_PG_INFO. The
 * first server folder of a process lays out a template database once; each folder's database is
 * created as a copy of it and dropped by the folder's destructor. Administrative statements
 * connect as zoladmin to the postgres database; the program's connections use the role zol.
 */
#include "TestFolder.h"

#include "archive/ArchiveSettings.h"
#include "archive/Installer.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace zol::test {
namespace {

// The cluster of the fixture pg_cluster: the folder of its Unix socket.
QString clusterFolder()
{
    // Empty when the variable is unset or the file cannot be read; callers take empty to mean no
    // cluster.
    QFile info(qEnvironmentVariable("ZOL_PG_INFO"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(info.readAll()).trimmed();
}

ServerParams paramsFor(const QString& database, const QString& user)
{
    ServerParams p;
    // A host that is a folder makes libpq connect through the Unix socket in it rather than over
    // TCP.
    p.set(QStringLiteral("host"), clusterFolder());
    p.set(QStringLiteral("port"), QStringLiteral("5432"));
    p.set(QStringLiteral("dbname"), database);
    p.set(QStringLiteral("user"), user);
    return p;
}

bool admin(const QString& sql, QString* error)
{
    ServerConnection c;
    // error may be null; each statement opens a fresh connection.
    if (!c.open(paramsFor(QStringLiteral("postgres"), QStringLiteral("zoladmin"))) || !c.exec(sql)) {
        if (error)
            *error = c.errorText();
        return false;
    }
    return true;
}

// One new archive per test process, laid out once; each folder's database is a copy of it (the
// server copies a template database file by file, much faster than laying out the archive and
// loading the municipalities again).
class Template
{
public:
    bool ensure(QString* error)
    {
        if (m_ready)
            return true;
        // The program's role reads its password from a password file of the run, as an office's
        // installation does from .pgpass.
        if (!m_dir.isValid())
            return false;
        const QString passFile = m_dir.filePath(QStringLiteral("pgpass"));
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("*:*:*:zol:segreta\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // PGPASSWORD is removed because libpq would use it before the password file; the file is
        // limited to its owner because libpq ignores one that others can read.
        qputenv("PGPASSFILE", passFile.toUtf8());
        qunsetenv("PGPASSWORD");
        // The process id keeps simultaneous test processes apart; a database already under the
        // name is dropped first, ignoring any failure.
        m_name = QStringLiteral("zol_modello_%1").arg(QCoreApplication::applicationPid());
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name), nullptr);
        if (!admin(QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(m_name), error))
            return false;
        ServerConnection c;
        if (!c.open(paramsFor(m_name, QStringLiteral("zol")))) {
            *error = c.errorText();
            return false;
        }
        if (!ServerSchema::initialise(c, error))
            return false;
        m_ready = true;
        return true;
    }
    QString name() const { return m_name; }
    ~Template()
    {
        if (m_ready)
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), nullptr);
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
    bool m_ready = false;
};

Template& serverTemplate()
{
    static Template t;
    return t;
}

int g_databases = 0;

} // namespace

bool TestFolder::serverArchive()
{
    return qEnvironmentVariable("ZOL_TEST_ENGINE") == QLatin1String("server");
}

TestFolder::TestFolder()
{
    m_ok = m_dir.isValid() && Installer::createProgramFolder(m_dir.path(), &m_error);
    if (m_ok && serverArchive())
        m_ok = makeServerDatabase();
}

TestFolder::~TestFolder()
{
    if (!m_database.isEmpty())
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database), nullptr);
}

bool TestFolder::makeServerDatabase()
{
    if (clusterFolder().isEmpty()) {
        m_error = QStringLiteral("ZOL_TEST_ENGINE=server, but the fixture pg_cluster has not started the cluster");
        return false;
    }
    if (!serverTemplate().ensure(&m_error))
        return false;
    const QString name =
        QStringLiteral("zol_prova_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_databases);
    if (!admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER zol").arg(name, serverTemplate().name()),
               &m_error))
        return false;
    m_database = name;
    ArchiveSettings settings;
    settings.engine = ArchiveSettings::Engine::PostgreSql;
    settings.server = clusterFolder();
    settings.port = 5432;
    settings.database = name;
    settings.user = QStringLiteral("zol");
    settings.sslMode = QStringLiteral("disable");
    // ZOL.INI in the program folder points the program at this database through the socket folder,
    // without SSL.
    return writeArchiveSettingsFile(path() + QStringLiteral("ZOL.INI"), settings, &m_error);
}

QString TestFolder::serverDsn() const
{
    if (m_database.isEmpty())
        return {};
    return QStringLiteral("host=%1 port=5432 dbname=%2 user=zol").arg(clusterFolder(), m_database);
}

QString TestFolder::path() const
{
    // Ends with a slash, so file names are appended directly.
    return m_dir.path() + QLatin1Char('/');
}

QString TestFolder::dataPath() const
{
    return path() + QStringLiteral("dati/");
}

} // namespace zol::test
