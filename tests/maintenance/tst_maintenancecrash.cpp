// zolctl's backup and restore killed half-way (SIGKILL) or failing on a full disk: the previous
// backup stays as it was, the archive is the whole old one or the whole new one, and the
// program opens it.

#include "SampleArchive.h"
#include "ZipFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFolder.h"

#include "archive/Connection.h"
#include "archive/Tdm.h"
#include "maintenance/ArchiveBackup.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zol;
using zol::test::ScriptedInteraction;
using zol::test::TestFolder;

namespace {

const QString kZolctl = QStringLiteral(ZOLCTL_PATH);

// Applicants with texts that do not compress to nothing: enough for the backup to take seconds.
void fillApplicants(const QString& dataPath, int rows)
{
    Connection c;
    QVERIFY(c.open(dataPath + QStringLiteral("RICHIEDENTI.DAT")));
    QVERIFY(c.exec(QStringLiteral("BEGIN")));
    Statement s = c.prepare(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, "
                                           "PERS_NOME, AZ_DENOMINAZIONE) VALUES ('P', ?, ?, ?, ?)"));
    QVERIFY(s.isValid());
    quint32 seed = 12345;
    const auto text = [&seed](int n) {
        QString t(n, QLatin1Char(' '));
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            t[i] = QLatin1Char(char('A' + (seed >> 16) % 26));
        }
        return t;
    };
    for (int i = 0; i < rows; ++i) {
        s.reset();
        s.bindAll(QVariantList{text(16), text(20), text(20), text(40)});
        QVERIFY(s.exec());
    }
    QVERIFY(c.exec(QStringLiteral("COMMIT")));
}

// Runs zolctl and kills it when a progress line of at least percent appears on standard error.
// True when it was killed before it ended by itself.
bool killAt(QProcess& child, const QStringList& args, int percent)
{
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardError);
    child.start(kZolctl, args);
    if (!child.waitForStarted())
        return false;
    static const QRegularExpression progress(QStringLiteral("^(\\d+)%$"));
    QByteArray pending;
    while (child.state() == QProcess::Running) {
        if (!child.waitForReadyRead(30000))
            break;
        pending += child.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            const auto m = progress.match(line);
            if (m.hasMatch() && m.captured(1).toInt() >= percent) {
                child.kill();
                child.waitForFinished();
                return child.exitStatus() == QProcess::CrashExit;
            }
        }
    }
    child.waitForFinished();
    return false;
}

QMap<QString, QByteArray> tables(const QString& dataPath)
{
    QMap<QString, QByteArray> out;
    for (const QString& f : archiveTableFiles(dataPath))
        out.insert(QFileInfo(f).fileName(), ziptest::readFile(f));
    return out;
}

} // namespace

class TestMaintenanceCrash : public QObject
{
    Q_OBJECT

private slots:
    void backupKilledHalfWayKeepsThePreviousOne()
    {
        TestFolder folder;
        QVERIFY(folder.isValid());
        QTemporaryDir backups;
        const QString target = backups.filePath(QStringLiteral("ZOL.ZIP"));
        QProcess first;
        first.start(kZolctl, {QStringLiteral("backup"), folder.path(), target});
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        const QByteArray previous = ziptest::readFile(target);
        QVERIFY(previous.size() > 1000);

        fillApplicants(folder.dataPath(), 150000);
        QProcess child;
        QVERIFY2(killAt(child, {QStringLiteral("backup"), folder.path(), target}, 20),
                 "the backup ended before it could be killed");
        // Killed while the new zip was being written beside the old one.
        const QStringList files = QDir(backups.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY2(files.at(1).startsWith(QStringLiteral("ZOL.ZIP.zol-parziale")), qPrintable(files.join(' ')));
        QVERIFY(ziptest::readFile(target) == previous);

        // The next backup into the folder takes the stray away.
        Connection c;
        QVERIFY(c.open(folder.dataPath() + QStringLiteral("RICHIEDENTI.DAT")));
        QVERIFY(c.exec(QStringLiteral("DELETE FROM RICHIEDENTI")) && c.exec(QStringLiteral("VACUUM")));
        c.close();
        QProcess next;
        next.start(kZolctl, {QStringLiteral("backup"), folder.path(), backups.filePath(QStringLiteral("NUOVO.ZIP"))});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(QDir(backups.path()).entryList(QDir::Files), (QStringList{"NUOVO.ZIP", "ZOL.ZIP"}));
        QVERIFY(ziptest::readFile(target) == previous);
    }

    // The disk fills up (here: a limit on the size of the files zolctl may write).
    void backupOnAFullDiskKeepsThePreviousOne()
    {
        TestFolder folder;
        QTemporaryDir backups;
        const QString target = backups.filePath(QStringLiteral("ZOL.ZIP"));
        const QByteArray previous = "un salvataggio precedente";
        QVERIFY(ziptest::writeFile(target, previous));
        QProcess child;
        child.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("trap '' XFSZ; ulimit -f 64; exec \"$0\" backup \"$1\" \"$2\""), kZolctl,
                     folder.path(), target});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Errore: Salvataggio archivio non riuscito: scrittura del file non "
                                             "riuscita (")) &&
                     err.contains(QStringLiteral("File too large")) &&
                     err.contains(QStringLiteral("Il file %1 già presente non è stato modificato.").arg(target)),
                 qPrintable(err));
        QVERIFY(!err.contains(QStringLiteral("Salvataggio terminato con successo.")));
        QCOMPARE(QDir(backups.path()).entryList(QDir::Files), QStringList{QStringLiteral("ZOL.ZIP")});
        QCOMPARE(ziptest::readFile(target), previous);
    }

    // Killed at several points, from unpacking to the swap of the tables: the archive is always
    // every old table or every new one, and it opens without a word.
    void restoreKilledLeavesOneWholeArchive_data()
    {
        QTest::addColumn<int>("percent");
        for (int p : {5, 40, 75, 90, 96})
            QTest::addRow("at %d%%", p) << p;
    }
    void restoreKilledLeavesOneWholeArchive()
    {
        QFETCH(int, percent);
        if (!m_newer) {
            m_newer = std::make_unique<TestFolder>();
            {
                ScriptedInteraction user;
                Tdm dm(m_newer->path());
                dm.DataModuleCreate();
                QString error;
                QVERIFY2(test::fillSampleArchive(dm, &error), qPrintable(error));
            }
            fillApplicants(m_newer->dataPath(), 150000);
            m_zip = m_zips.filePath(QStringLiteral("nuovo.zip"));
            QString error;
            QVERIFY2(writeBackupZip(archiveTableFiles(m_newer->dataPath()), m_zip, {}, &error), qPrintable(error));
        }
        TestFolder folder;
        const auto oldTables = tables(folder.dataPath());
        const auto newTables = tables(m_newer->dataPath());
        QProcess child;
        const bool killed = killAt(child, {QStringLiteral("restore"), folder.path(), m_zip}, percent);
        // Unpacking takes most of the time: a kill early in it must land.
        if (percent <= 5)
            QVERIFY2(killed, "the restore ended before it could be killed");
        else if (!killed)
            qInfo("the restore ended before the kill at %d%%", percent);

        // Killed while it worked, the restore leaves its staging folder beside the data folder.
        if (killed && percent <= 5)
            QVERIFY(QFileInfo(folder.path() + QStringLiteral("dati.ripristino")).isDir());
        QVERIFY(!QFileInfo::exists(folder.dataPath() + QStringLiteral(".ripristino")));
        const auto now = tables(folder.dataPath());
        const bool whole = now == oldTables || now == newTables;
        // A kill during the swap leaves the rest to the next opening.
        ScriptedInteraction user;
        Tdm dm(folder.path());
        dm.DataModuleCreate();
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.texts().join(QLatin1Char('|'))));
        QVERIFY(dm.startError().isEmpty());
        const auto opened = tables(folder.dataPath());
        QVERIFY2(opened == oldTables || opened == newTables, "a mix of two archives");
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("dati.ripristino")));
        QCOMPARE(dm.ttRICHIEDENTI.rowCount(), opened == oldTables ? 0 : 150004);
        if (!whole)
            qInfo("killed during the swap at %d%%: completed on opening", percent);
    }

private:
    std::unique_ptr<TestFolder> m_newer;
    QTemporaryDir m_zips;
    QString m_zip;
};

QTEST_GUILESS_MAIN(TestMaintenanceCrash)
#include "tst_maintenancecrash.moc"
