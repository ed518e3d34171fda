// The registries at the size an office reaches after decades: how long each registry window and
// the selection list take to show their first rows and to sort by a clicked column, a prefix
// search beside the bare SQLite query for the same rows, and the deletion guards' counts over the
// requests and their links. Wall and processor times, with the machine's load.
//   bench_registries [applicants] [professionals] [companies] [requests]
//   (default 100000 20000 20000 100000)
//   BENCH_PICTURE=file.png: the applicants window as it opens, saved as a picture.

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/Query.h"
#include "archive/Tdm.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"
#include "registries/RegistryGuards.h"
#include "registries/RegistryListModel.h"
#include "registries/RegistryLists.h"
#include "registries/RegistrySearch.h"
#include "registries/forms/RegistryListWindow.h"
#include "registries/forms/TdlgSeleziona.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zol;
using namespace zol::bench;

namespace {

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

// Answers "Sì" to every question, and counts the messages.
struct YesInteraction : QuietInteraction
{
    int messages = 0;
    int message(const QString&, const QString&, Icon, int buttons, int defaultButton) override
    {
        ++messages;
        return (buttons & Yes) ? int(Yes) : defaultButton;
    }
};

QString machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A registry window: from its making to its first rows painted, then a sort by each column
// (a click on the heading until the grid is painted again), then the last row shown.
template <class W> void runWindow(Tdm& dm, const QString& name, const QString& picture)
{
    Timer t;
    t.start();
    W window(dm);
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    window.grab(); // the first rows painted
    std::printf("%s window with its first rows (%d rows): %s\n", qPrintable(name), window.grid->model()->rowCount(),
                qPrintable(t.text()));
    if (!picture.isEmpty())
        window.grab().save(picture);
    QHeaderView* h = window.grid->horizontalHeader();
    for (int column = 0; column < window.grid->model()->columnCount(); ++column) {
        t.start();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
        window.grab();
        std::printf("  sort by column %d (%s): %s\n", column,
                    qPrintable(window.grid->model()->headerData(column, Qt::Horizontal).toString()),
                    qPrintable(t.text()));
    }
    t.start();
    QTest::keyClick(window.grid, Qt::Key_End, Qt::ControlModifier);
    window.grab();
    std::printf("  to the last row (Ctrl+End): %s\n", qPrintable(t.text()));
    if (!picture.isEmpty())
        window.grab().save(QString(picture).replace(QLatin1String(".png"), QLatin1String("-end.png")));
    t.start();
    window.hide();
    window.show();
    window.grab();
    std::printf("  shown again (the list read again): %s\n", qPrintable(t.text()));
    window.close();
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

    std::printf("machine load at start (1, 5, 15 min): %s\n", qPrintable(machineLoad()));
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

    // For comparison, what reading the whole registry into the table's view costs (a second data
    // module on the same archive): the windows no longer wait for it. Then the windows, on views
    // whose rows are not read yet, as after the start of the program.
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
    // The applicants' key list alone, beside the bare query of the engine for the same keys.
    for (const QString& field : {QStringLiteral("PERS_CF"), QStringLiteral("PERS_COGNOME")}) {
        const RegistryLists::Definition d = RegistryLists::applicants();
        RegistryListModel list(dm, d.table, d.key, d.columns);
        list.setOrder(list.columnOf(field), Qt::AscendingOrder);
        const double ours = medianCpu(5, [&] { list.reload(); });
        int bareRows = 0;
        const double bare = medianCpu(5, [&] {
            Statement s =
                dm.db().prepare(QStringLiteral("SELECT ID_RICHIEDENTE, %1 FROM RICHIEDENTI ORDER BY 2, 1").arg(field));
            bareRows = 0;
            while (s.step()) {
                s.value(0);
                s.value(1);
                ++bareRows;
            }
        });
        std::printf("applicants' keys by %s: %d in %.1f ms processor; bare query %d rows in %.1f ms\n",
                    qPrintable(field), list.rowCount(), ours, bareRows, bare);
    }
    runWindow<TfrmRichPers>(dm, QStringLiteral("applicants"), qEnvironmentVariable("BENCH_PICTURE"));
    runWindow<TfrmProfessionisti>(dm, QStringLiteral("professionals"), QString());
    runWindow<TfrmImprese>(dm, QStringLiteral("companies"), QString());
    for (const char kind : {'R', 'P', 'I'}) {
        t.start();
        TdlgSeleziona selection(dm, QLatin1Char(kind));
        selection.show();
        if (!QTest::qWaitForWindowExposed(&selection))
            return 1;
        selection.grab();
        std::printf("selection list '%c' with its first rows (%d rows): %s\n", kind,
                    selection.GridSel->model()->rowCount(), qPrintable(t.text()));
        selection.reject();
    }
    // "Elimina" on an applicant a request uses, answered "Sì": from the click to the refusal, on a
    // view whose rows are not read yet.
    {
        YesInteraction yes;
        InteractionGuard answering(&yes);
        const qlonglong used = dm.db().scalar(QStringLiteral("SELECT MAX(ID_RICHIEDENTE) FROM RICHIESTE")).toLongLong();
        t.start();
        DeleteRichiedente(dm, used);
        std::printf("guard answer on \"Elimina\" of an applicant in use (%d messages): %s\n", yes.messages,
                    qPrintable(t.text()));
    }
    // The first "Modifica " or "Elimina" of a session puts the table's view on the entry: the view
    // reads its rows then, once.
    {
        const qlonglong id = dm.db().scalar(QStringLiteral("SELECT MAX(ID_RICHIEDENTE) FROM RICHIEDENTI")).toLongLong();
        t.start();
        dm.ttRICHIEDENTI.locate(QStringLiteral("ID_RICHIEDENTE"), id);
        std::printf("first edit of a session: the applicants' view on the entry: %s\n", qPrintable(t.text()));
        t.start();
        dm.ttRICHIEDENTI.locate(QStringLiteral("ID_RICHIEDENTE"), id / 2);
        std::printf("a later edit: the view on another entry: %s\n", qPrintable(t.text()));
    }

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
    std::printf("machine load at end (1, 5, 15 min): %s\n", qPrintable(machineLoad()));
    return 0;
}
