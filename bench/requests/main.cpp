// The request editor on a large archive: how long it takes to open on a request (build the
// window, read the request's four detail lists, show the first page painted) and to close with
// "Esci senza salvare", in an archive of `filings` filings of `requests` requests each, every
// request with two beneficiaries, two units, one professional and one company.
//   bench_requests [requests per filing] [filings]      (default 10000 10: 100,000 requests)

#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "requests/forms/TdlgRichiesta.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace zol;

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int perFiling = argc > 1 ? atoi(argv[1]) : 10000;
    const int filings = argc > 2 ? atoi(argv[2]) : 10;
    QuietInteraction quiet;
    InteractionGuard guard(&quiet);

    QTemporaryDir dir;
    QString error;
    if (!Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= filings; ++i) {
        bench::SyntheticArchiveOptions o;
        o.progressivo = i;
        o.requests = perFiling;
        o.seed = unsigned(i);
        bench::SyntheticArchive result;
        if (!bench::fillSyntheticArchive(dir.path(), o, &result, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("archive: %d filings x %d requests = %d requests, built in %.1f s\n", filings, perFiling,
                filings * perFiling, t.elapsed() / 1000.0);

    Tdm dm(dir.path());
    dm.DataModuleCreate();
    if (!dm.ttDENUNCE.last()) {
        std::fprintf(stderr, "no filing\n");
        return 1;
    }
    t.restart();
    const int rows = dm.ttRICHIESTE.rowCount();
    std::printf("requests of the last filing: %d (read in %.1f ms)\n", rows, t.nsecsElapsed() / 1e6);

    QList<double> open, close;
    const int samples = 25;
    for (int i = 0; i < samples; ++i) {
        dm.ttRICHIESTE.moveTo(int((qint64(rows) * (2 * i + 1)) / (2 * samples)));
        if (!dm.StartTransaction() || !dm.ttRICHIESTE.edit()) {
            std::fprintf(stderr, "%s\n", qPrintable(dm.errorString()));
            return 1;
        }
        QElapsedTimer w;
        w.start();
        auto* editor = new TdlgRichiesta(dm);
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor))
            std::fprintf(stderr, "editor not shown\n");
        QCoreApplication::processEvents();
        open << w.nsecsElapsed() / 1e6;
        if (dm.ttBENEFICIARI.rowCount() != 2 || dm.ttCATASTO.rowCount() != 2 || dm.ttMDPROF.rowCount() != 1 ||
            dm.ttMDIMPR.rowCount() != 1)
            std::fprintf(stderr, "detail lists not as built\n");
        w.restart();
        editor->bAnnullaClick();
        QCoreApplication::processEvents();
        close << w.nsecsElapsed() / 1e6;
        delete editor;
    }
    const auto report = [](const char* what, QList<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%s: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%lld samples)\n", what, v.at(v.size() / 2),
                    v.first(), v.last(), qlonglong(v.size()));
    };
    report("editor opened on a request (target < 100 ms)", open);
    report("\"Esci senza salvare\" (rollback, lists read again)", close);
    dm.DataModuleDestroy();
    return 0;
}
