// A new program folder (zolctl init): killed at any step, or failing, it never leaves a folder
// that the program opens as sound while it is not, and running it again gives a complete one.

#include "ScriptedInteraction.h"

#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Schema.h"
#include "archive/Tdm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace zol;

namespace {

const QStringList kTemplates = {"Imprese.frf",         "denuncia.frf",    "problemi.frf",
                                "professionisti.frf",  "richiedenti.frf", "richieste_dettaglio.frf",
                                "richieste_elenco.frf"};
const QStringList kDocuments = {"Manuale/Manuale.pdf", "Normativa/Provvedimento_ZOL.pdf",
                                "Normativa/CORRETTIVA_ZOL_ver_19012007.pdf"};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program folder a layout starts from: none, or one that holds the program file and its
// settings (as the build's dist/zol/ does before its first installation).
void prepareTarget(const QString& target, const QString& layout)
{
    if (layout == QLatin1String("with program file")) {
        writeFile(target + "/zol", "programma");
        writeFile(target + "/ZOL.INI", "[ENTE]\r\nBELFIORE=H501\r\n");
    }
}

int run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -2;
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

qlonglong comuniRows(const QString& data)
{
    Connection c;
    if (!c.open(data + "/COMUNI.DAT", false, true))
        return -1;
    return c.scalar(QStringLiteral("SELECT count(*) FROM COMUNI")).toLongLong();
}

// What the program makes of the folder: it must either refuse it or find the whole archive.
// Returns whether it opened as sound.
bool programOpens(const QString& target)
{
    test::ScriptedInteraction user;
    Tdm dm(target + QLatin1Char('/'));
    dm.DataModuleCreate();
    if (!dm.startError().isEmpty()) {
        if (user.messages.isEmpty())
            qWarning("the start failed without telling the user");
        return false;
    }
    for (Table* t : dm.views())
        if (!t->isActive())
            return false;
    if (dm.ttCOMUNI.rowCount() != Installer::municipalityLines().size())
        qWarning("opened with %d municipalities", dm.ttCOMUNI.rowCount());
    return dm.ttCOMUNI.rowCount() == Installer::municipalityLines().size() && user.messages.isEmpty();
}

void verifyComplete(const QString& target, const QString& layout)
{
    const QString data = target + "/dati";
    for (const TableDef& t : Schema::tables())
        QVERIFY2(QFileInfo::exists(data + QLatin1Char('/') + t.fileName()), qPrintable(t.fileName()));
    QCOMPARE(comuniRows(data), qlonglong(Installer::municipalityLines().size()));
    for (const QString& f : kTemplates + kDocuments)
        QVERIFY2(QFileInfo(target + QLatin1Char('/') + f).size() > 0, qPrintable(f));
    QVERIFY(!QFileInfo::exists(Installer::temporaryFolderFor(target)));
    QCOMPARE(QDir(target).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".zol")), QStringList());
    if (layout == QLatin1String("with program file")) {
        QCOMPARE(readFile(target + "/zol"), QByteArray("programma"));
        QCOMPARE(readFile(target + "/ZOL.INI"), QByteArray("[ENTE]\r\nBELFIORE=H501\r\n"));
    }
    QVERIFY(programOpens(target));
}

// The steps of a run that is not stopped, as the installer names them.
QStringList steps(const QString& layout)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("zol");
    prepareTarget(target, layout);
    QByteArray out;
    if (run(QStringLiteral(INITKILLER), {target, "0"}, &out) != 0)
        return {};
    return QString::fromLocal8Bit(out).trimmed().split(QLatin1Char('\n'));
}

} // namespace

class TestInstaller : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEveryStep_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("killAt");
        // Every step that touches the program folder itself; of the steps that build the
        // installation in the temporary folder (all alike for the program folder), the first,
        // one in the middle of filling COMUNI, one copying a file and the one that syncs.
        const QStringList inPlace = {"Spostamento", "Cartella", "Archivio", "Eliminazione", "Pulizia"};
        for (const char* layout : {"with program file", "new folder"}) {
            const QStringList names = steps(QString::fromLatin1(layout));
            QVERIFY2(names.size() > 20, "the installer reports its steps");
            bool comuni = false, file = false;
            for (int k = 1; k <= names.size(); ++k) {
                const QString& name = names.at(k - 1);
                bool take = k == 1 || name == QLatin1String("Scrittura su disco");
                for (const QString& prefix : inPlace)
                    take = take || name.startsWith(prefix);
                if (!comuni && name.startsWith(QLatin1String("Tabella COMUNI:")))
                    take = comuni = true;
                if (!file && name.startsWith(QLatin1String("File ")))
                    take = file = true;
                // The tag names the step without the temporary path, so that it can be run alone.
                const int slash = int(name.indexOf(QLatin1Char('/')));
                const QString label = slash < 0 ? name : name.left(slash) + QFileInfo(name.mid(slash)).fileName();
                if (take)
                    QTest::addRow("%s, step %d of %d (%s)", layout, k, int(names.size()), qPrintable(label))
                        << QString::fromLatin1(layout) << k;
            }
        }
    }
    // Killed with SIGKILL at one step: the folder is either without archive (the program says
    // so) or complete; "zolctl init" again completes it.
    void killedAtEveryStep()
    {
        QFETCH(QString, layout);
        QFETCH(int, killAt);
        QTemporaryDir dir;
        const QString target = dir.filePath("zol");
        prepareTarget(target, layout);
        QCOMPARE(run(QStringLiteral(INITKILLER), {target, QString::number(killAt)}), -1);
        checkAfterKill(target, layout);
    }

    // The real zolctl, killed after a while.
    void zolctlKilledAfterAWhile_data()
    {
        QTest::addColumn<int>("ms");
        for (int ms : {5, 20, 50, 100, 150, 250})
            QTest::addRow("%d ms", ms) << ms;
    }
    void zolctlKilledAfterAWhile()
    {
        QFETCH(int, ms);
        QTemporaryDir dir;
        const QString target = dir.filePath("zol");
        prepareTarget(target, "with program file");
        QProcess p;
        p.start(QStringLiteral(ZOLCTL_PATH), {"init", target});
        QVERIFY(p.waitForStarted());
        QThread::msleep(ms);
        p.kill();
        QVERIFY(p.waitForFinished());
        checkAfterKill(target, "with program file");
    }

    // A run that fails while moving the program's files into place leaves no archive and no
    // temporary folder; once the obstacle is gone, init completes the folder.
    void failedInitLeavesNoArchive()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("zol");
        prepareTarget(target, "with program file");
        QVERIFY(QDir().mkpath(target + "/Normativa/Provvedimento_ZOL.pdf/occupato"));
        QString error;
        QVERIFY(!Installer::createProgramFolder(target, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Impossibile spostare ")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(target + "/dati"));
        QVERIFY(!QFileInfo::exists(Installer::temporaryFolderFor(target)));
        QVERIFY(!programOpens(target));
        QVERIFY(QDir(target + "/Normativa/Provvedimento_ZOL.pdf").removeRecursively());
        QVERIFY2(Installer::createProgramFolder(target, &error), qPrintable(error));
        verifyComplete(target, "with program file");
    }

    // A folder of that name that an interrupted run did not make is not ours to delete.
    void foreignTemporaryFolderRefused()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("zol");
        const QString pending = Installer::temporaryFolderFor(target);
        writeFile(pending + "/lettera.txt", "da tenere");
        QString error;
        QVERIFY(!Installer::createProgramFolder(target, &error));
        QCOMPARE(error, QStringLiteral("La cartella %1 esiste già e non è stata lasciata da un'installazione "
                                       "interrotta: spostarla o eliminarla.")
                            .arg(QDir::toNativeSeparators(pending)));
        QCOMPARE(readFile(pending + "/lettera.txt"), QByteArray("da tenere"));
        QVERIFY(!QFileInfo::exists(target));
    }

    // A data folder from an older run that stopped half-way (no row anywhere, COMUNI empty or a
    // table missing) is replaced; one with a single row of data is an archive and stays as it is.
    void olderUnfinishedArchive_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("empty COMUNI, tables missing") << false << true;
        QTest::newRow("a filing recorded") << true << false;
    }
    void olderUnfinishedArchive()
    {
        QFETCH(bool, withData);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString target = dir.filePath("zol");
        const QString data = target + "/dati";
        QVERIFY(QDir().mkpath(data));
        QString error;
        for (const char* t : {"DENUNCE", "RICHIESTE", "COMUNI"}) {
            const TableDef* def = Schema::table(QString::fromLatin1(t));
            Connection c;
            QVERIFY(c.open(data + QLatin1Char('/') + def->fileName(), true));
            for (const QString& sql : def->createStatements())
                QVERIFY(c.exec(sql));
        }
        if (withData) {
            Connection c;
            QVERIFY(c.open(data + "/DENUNCE.DAT"));
            QVERIFY(c.exec(QStringLiteral("INSERT INTO DENUNCE (ANNO) VALUES (?)"), QVariantList{2008}));
        }
        QVERIFY(!programOpens(target));
        QHash<QString, QByteArray> before;
        for (const QString& f : QDir(data).entryList(QDir::Files))
            before.insert(f, readFile(data + QLatin1Char('/') + f));
        const bool ok = Installer::createProgramFolder(target, &error);
        QCOMPARE(ok, replaced);
        if (replaced) {
            verifyComplete(target, "new folder");
        } else {
            QCOMPARE(error, QStringLiteral("La cartella %1 contiene già un archivio (DENUNCE.DAT): non viene "
                                           "sovrascritta.")
                                .arg(QDir::toNativeSeparators(data)));
            QCOMPARE(QDir(data).entryList(QDir::Files).size(), before.size());
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QVERIFY2(readFile(data + QLatin1Char('/') + it.key()) == it.value(), qPrintable(it.key()));
        }
    }

private:
    void checkAfterKill(const QString& target, const QString& layout)
    {
        const QString data = target + "/dati";
        // Never half an archive in the program folder.
        const bool hasArchive = QFileInfo::exists(data);
        if (hasArchive) {
            QCOMPARE(QDir(data).entryList(QDir::Files).size(), Schema::tables().size());
            QCOMPARE(comuniRows(data), qlonglong(Installer::municipalityLines().size()));
        }
        QCOMPARE(programOpens(target), hasArchive);

        QByteArray out;
        const int rc = run(QStringLiteral(ZOLCTL_PATH), {"init", target}, &out);
        if (hasArchive) {
            QCOMPARE(rc, 1);
            QVERIFY2(out.contains("contiene già un archivio"), out.constData());
        } else {
            QVERIFY2(rc == 0, out.constData());
        }
        verifyComplete(target, layout);
    }
};

QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
