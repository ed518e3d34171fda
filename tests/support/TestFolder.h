#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zol::test {

// A fresh program folder in a temporary directory, laid out as a new installation.
//
// When the tests run against the server archive (ZOL_TEST_ENGINE=server, with ZOL_PG_INFO naming
// the throwaway cluster of the fixture pg_cluster), the folder's ZOL.INI points at a new database
// of its own on that cluster, laid out as a new archive and dropped with the folder; the table
// files of dati/ are still there but nothing uses them.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    bool isValid() const { return m_ok; }
    QString path() const;     // with a trailing separator, as ProgramFolder
    QString dataPath() const; // path() + "dati/"
    QString filePath(const QString& relative) const { return path() + relative; }
    QString errorString() const { return m_error; }

    // Whether this run of the tests works on the server archive.
    static bool serverArchive();
    // The connection string of the folder's server database (empty on the embedded archive).
    QString serverDsn() const;

private:
    bool makeServerDatabase();

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
    QString m_database;
};

} // namespace zol::test
