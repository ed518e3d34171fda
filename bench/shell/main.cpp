// Start-up and settings figures: how long the program takes from its start to a usable main
// window on a large archive, after a clean close and after a kill, side by side with opening the
// ten table files bare; how long the settings dialog takes to open with the whole municipality
// list and to answer each typed letter; how long a year button takes with many filings.
//   bench_shell [requests] [filings]

#include "SyntheticArchive.h"

#include "app/forms/Startup.h"
#include "app/forms/TdlgImpostazioni.h"
#include "app/forms/TfrmMain.h"
#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Schema.h"
#include "archive/Settings.h"
#include "archive/Tdm.h"
#include "filings/FilingLifecycle.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace zol;

namespace {

// Answers every question with its default and shows nothing.
class Quiet : public QuietInteraction
{
public:
    bool openUrl(const QUrl&) override { return true; }
    bool previewReport(const ReportRequest&) override { return true; }
};

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The ten table files opened bare: the connection, each file attached and its description read.
double bareOpening(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    Connection c;
    c.open(folder + QStringLiteral("dati/ZOL2007.DB"), true);
    for (const TableDef& def : Schema::tables()) {
        c.attach(def.name, folder + QStringLiteral("dati/") + def.fileName());
        c.scalar(QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_master").arg(def.name));
    }
    const double elapsed = ms(t);
    c.close();
    return elapsed;
}

// Start: splash, data module, main window, first showing (without the two seconds); the archive
// closed cleanly at the end unless keepOpen.
double timedStart(const QString& folder, std::unique_ptr<Startup>* keepOpen = nullptr)
{
    QElapsedTimer t;
    t.start();
    Startup::Options so;
    so.programFolder = folder;
    so.splashSeconds = 0;
    auto s = std::make_unique<Startup>(so);
    s->start();
    QSignalSpy shown(&s->mainWindow(), &TfrmMain::formShown);
    shown.wait(60000);
    const double elapsed = ms(t);
    if (keepOpen) {
        *keepOpen = std::move(s);
    } else {
        updateStarted = true; // no update question at the end
        s->mainWindow().close();
        s->finish();
    }
    return elapsed;
}

// The child of a start after a kill: opens the archive, writes a filing (committed, or held in
// an open transaction), says "ready" and waits to be killed.
int writeAndWait(const QString& folder, bool commit)
{
    Quiet quiet;
    InteractionGuard guard(&quiet);
    Tdm dm(folder);
    dm.DataModuleCreate();
    dm.StartTransaction();
    dm.ttDENUNCE.append();
    dm.ttDENUNCE.setValue(QStringLiteral("ANNO"), 2019);
    dm.ttDENUNCE.setValue(QStringLiteral("PROGRESSIVO"), 1);
    dm.ttDENUNCE.post();
    dm.ttDENUNCE.last();
    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.setValue(QStringLiteral("NUMERO_PROTOCOLLO"), QStringLiteral("K1"));
    dm.ttRICHIESTE.post();
    if (commit) {
        dm.Commit();
    } else {
        // Enough rows for the changed pages to reach the file before the commit: the kill leaves
        // a journal to play back.
        dm.db().exec(QStringLiteral("INSERT INTO RICHIESTE (ID_DENUNCIA, NUMERO_PROTOCOLLO) "
                                    "SELECT ID_DENUNCIA, NUMERO_PROTOCOLLO FROM RICHIESTE LIMIT 50000"));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

bool killedWriter(const QString& folder, bool commit)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {commit ? QStringLiteral("--write-commit") : QStringLiteral("--write-hold"), folder});
    if (!child.waitForStarted() || !child.waitForReadyRead(120000))
        return false;
    child.kill();
    return child.waitForFinished();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && (QByteArray(argv[1]) == "--write-commit" || QByteArray(argv[1]) == "--write-hold"))
        return writeAndWait(QString::fromLocal8Bit(argv[2]), QByteArray(argv[1]) == "--write-commit");
    const int requests = argc > 1 ? atoi(argv[1]) : 10000;
    const int filings = argc > 2 ? atoi(argv[2]) : 1000;
    Quiet quiet;
    InteractionGuard guard(&quiet);

    QTemporaryDir dir;
    QString error;
    if (!Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::SyntheticArchiveOptions o;
    o.requests = requests;
    bench::SyntheticArchive made;
    if (!bench::fillSyntheticArchive(dir.path(), o, &made, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString folder = dir.path() + QLatin1Char('/');
    TEnteSettings ente = bench::syntheticEnte();
    ente.PRIMAESECUZIONE = false;
    ente.PROVAUPDATE = dayNumber(QDate::currentDate());
    writeSettingsFile(folder + QStringLiteral("ZOL.INI"), ente, &error);

    // Many filings, most of them closed, spread over the years.
    {
        Tdm dm(folder);
        dm.DataModuleCreate();
        dm.StartTransaction();
        for (int i = 1; i < filings; ++i) {
            const int year = 2005 + i % 14;
            dm.ttDENUNCE.append();
            dm.ttDENUNCE.setValue(QStringLiteral("ANNO"), year);
            dm.ttDENUNCE.setValue(QStringLiteral("PROGRESSIVO"), 100 + i);
            dm.ttDENUNCE.setValue(QStringLiteral("DESCRIZIONE"), descrizioneDenuncia(100 + i, year));
            dm.ttDENUNCE.setValue(QStringLiteral("STATO"), QStringLiteral("C"));
            dm.ttDENUNCE.post();
        }
        dm.Commit();
        dm.DataModuleDestroy();
    }
    std::printf("archive: %d requests, %d filings\n", requests, filings);

    // Start to a usable main window, side by side with the ten files opened bare. The first start
    // of an archive never closed by the program checks every file in full.
    QFile::remove(folder + QStringLiteral("dati/ZOL2007.CHK"));
    std::printf("first start (every file checked in full): %.0f ms\n", timedStart(folder));
    QList<double> bare, clean;
    for (int i = 0; i < 5; ++i) {
        bare << bareOpening(folder);
        clean << timedStart(folder);
    }
    std::printf("ten table files opened bare: %.1f ms\n", median(bare));
    std::printf("start after a clean close: %.0f ms\n", median(clean));
    for (bool commit : {true, false}) {
        if (!killedWriter(folder, commit)) {
            std::fprintf(stderr, "the writer did not start\n");
            return 1;
        }
        std::printf("start after a kill %s: %.0f ms\n",
                    commit ? "(a filing and a request written since the clean close)"
                           : "(in the middle of a large transaction: rolled back at the start)",
                    timedStart(folder));
    }
    std::printf("start after a clean close again: %.0f ms\n", timedStart(folder));

    std::unique_ptr<Startup> started;
    timedStart(folder, &started);
    Startup& s = *started;
    QElapsedTimer t;

    // A year button with many filings in the archive.
    t.restart();
    const bool created = CreateDenuncia(s.dm(), 2012);
    QApplication::processEvents();
    std::printf("year button (new filing, list updated): %.1f ms%s\n", ms(t), created ? "" : " (refused)");

    // The settings dialog with the municipality list.
    double open = 0;
    QList<double> keys;
    const int rounds = 5;
    for (int r = 0; r < rounds; ++r) {
        t.restart();
        TdlgImpostazioni dlg(s.dm());
        dlg.show();
        QApplication::processEvents();
        open += ms(t);
        QLineEdit* line = dlg.findChild<QComboBox*>(QStringLiteral("ecitta"))->lineEdit();
        line->setFocus();
        int k = 0;
        for (const QChar c : QStringLiteral("roma")) {
            t.restart();
            QTest::keyClick(line, c.toLatin1());
            QApplication::processEvents();
            if (keys.size() <= k)
                keys << 0;
            keys[k++] += ms(t);
        }
        dlg.close();
    }
    std::printf("settings dialog open: %.1f ms\n", open / rounds);
    const char* typed[] = {"r", "ro", "rom", "roma"};
    for (int k = 0; k < keys.size(); ++k)
        std::printf("  search after \"%s\": %.1f ms\n", typed[k], keys[k] / rounds);

    // The settings file at the end.
    t.restart();
    for (int i = 0; i < 100; ++i)
        writeSettingsFile(folder + QStringLiteral("ZOL.INI"), ente, &error);
    std::printf("settings file written: %.2f ms\n", ms(t) / 100);
    updateStarted = true;
    s.mainWindow().close();
    t.restart();
    s.finish();
    std::printf("end (archive closed, settings written): %.0f ms\n", ms(t));
    return 0;
}
