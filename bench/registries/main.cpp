// The registries at the size an office reaches after decades: how long the applicants window
// takes to show its first rows and to sort by a clicked column, a prefix search beside the bare
// SQLite query for the same rows, and the deletion guards' counts over the requests and their
// links.
//   bench_registries [applicants] [professionals] [companies] [requests]
//   (default 100000 20000 20000 100000)

#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/Query.h"
#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"
#include "registries/RegistryGuards.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zol;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall and processor time: the machine may be shared, and the wall time then counts others' work.
struct Timer
{
    QElapsedTimer wall;
    double cpu = 0;
    void start()
    {
        wall.start();
        cpu = cpuMs();
    }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    double cpuSpent() const { return cpuMs() - cpu; }
    QString text() const
    {
        return QStringLiteral("%1 ms (processor %2 ms)").arg(wallMs(), 0, 'f', 1).arg(cpuSpent(), 0, 'f', 1);
    }
};

// The median of runs of f, in processor milliseconds.
template <class F> double medianCpu(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double c = cpuMs();
        f();
        t.push_back(cpuMs() - c);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The bare query: the same statement and parameters, every row stepped and every column read,
// ordered by the engine.
int bareSearch(Tdm& dm, const QString& name)
{
    Statement s = dm.db().prepare(RegistrySearch::searchSql(QLatin1Char('R'), true, false) +
                                  QStringLiteral("\nORDER BY 4"));
    s.bind(QStringLiteral(":cogn"), QString(name + QLatin1Char('%')));
    int rows = 0;
    while (s.step()) {
        for (int i = 0; i < 4; ++i)
            s.value(i);
        ++rows;
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int applicants = argc > 1 ? atoi(argv[1]) : 100000;
    const int professionals = argc > 2 ? atoi(argv[2]) : 20000;
    const int companies = argc > 3 ? atoi(argv[3]) : 20000;
    const int requests = argc > 4 ? atoi(argv[4]) : 100000;
    QuietInteraction quiet;
    InteractionGuard guard(&quiet);

    QTemporaryDir dir;
    QString error;
    if (!Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::SyntheticArchiveOptions o;
    o.requests = requests;
    o.professionals = professionals;
    o.imprese = companies;
    o.beneficiariesFromApplicants = true;
    o.extraPersons = std::max(0, applicants - requests);
    bench::SyntheticArchive made;
    Timer t;
    t.start();
    if (!bench::fillSyntheticArchive(dir.path(), o, &made, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("synthetic archive: %d requests, %d applicants, %d professionals, %d companies (%s)\n", made.requests,
                made.persons + made.companies, made.professionals, made.imprese, qPrintable(t.text()));

    t.start();
    Tdm dm(dir.path());
    dm.DataModuleCreate();
    std::printf("archive opened (the guards' indexes made): %s\n", qPrintable(t.text()));

    // The applicants window, on rows not read yet, as after the start of the program: first the
    // reading of the rows alone (a second data module on the same archive), then the window.
    {
        Tdm other(dir.path());
        other.DataModuleCreate();
        t.start();
        const int rows = other.ttRICHIEDENTI.rowCount();
        std::printf("reading the %d applicants into the view alone: %s\n", rows, qPrintable(t.text()));
        t.start();
        other.ttRICHIEDENTI.sortBy(QStringLiteral("PERS_CF"));
        std::printf("sorting them by Codice Fiscale alone: %s\n", qPrintable(t.text()));
        other.DataModuleDestroy();
    }
    t.start();
    TfrmRichPers window(dm);
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.grab(); // the first rows painted
    std::printf("applicants window with its first rows (%d rows, sorted by Codice Fiscale): %s\n",
                dm.ttRICHIEDENTI.rowCount(), qPrintable(t.text()));
    t.start();
    TfrmRichPers again(dm);
    again.resize(1000, 700);
    again.show();
    QTest::qWaitForWindowExposed(&again);
    again.grab();
    std::printf("applicants window opened again: %s\n", qPrintable(t.text()));
    again.close();
    QHeaderView* h = window.grid->horizontalHeader();
    for (int column = 0; column < 4; ++column) {
        t.start();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
        window.grab();
        std::printf("sort by column %d (%s): %s\n", column,
                    qPrintable(window.grid->model()->headerData(column, Qt::Horizontal).toString()),
                    qPrintable(t.text()));
    }
    window.close();

    for (const char* prefix : {"ROS", "B", "MARIN"}) {
        Query q(&dm, QStringLiteral("Q"));
        int rows = 0;
        const double ours = medianCpu(5, [&] {
            RegistrySearch::search(q, QLatin1Char('R'), QLatin1String(prefix), QString());
            rows = q.rowCount();
        });
        int bareRows = 0;
        const double bare = medianCpu(5, [&] { bareRows = bareSearch(dm, QLatin1String(prefix)); });
        std::printf("search applicants \"%s\": %d rows in %.1f ms; bare SQLite %d rows in %.1f ms; ratio %.2f\n",
                    prefix, rows, ours, bareRows, bare, bare > 0 ? ours / bare : 0.0);
    }

    qlonglong a = 0, b = 0;
    const qlonglong someApplicant = dm.db().scalar(QStringLiteral("SELECT MAX(ID_RICHIEDENTE) / 2 FROM RICHIEDENTI")).toLongLong();
    const double rich = medianCpu(7, [&] { countRichiedenteUses(dm, someApplicant, &a, &b, nullptr); });
    Timer w;
    w.start();
    countRichiedenteUses(dm, someApplicant + 1, &a, &b, nullptr);
    std::printf("guard counts, applicant (RICHIESTE %lld, BENEFICIARI %lld): %.2f ms processor, %.2f ms wall\n", a, b,
                rich, w.wallMs());
    const double prof = medianCpu(7, [&] { countProfessionistaUses(dm, made.professionals / 2, &a, nullptr); });
    std::printf("guard count, professional (MDPROF %lld): %.2f ms\n", a, prof);
    const double impr = medianCpu(7, [&] { countImpresaUses(dm, made.imprese / 2, &a, nullptr); });
    std::printf("guard count, company (MDIMPR %lld): %.2f ms\n", a, impr);
    return 0;
}
