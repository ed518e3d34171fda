// The grid of the list windows on a large registry: how long a window takes to show its first
// rows, to sort by a clicked column (a text, a computed name, a number, a date), to follow a
// search, and to add and remove a row; and the municipality chooser's answer to each key.
//   bench_forms [persons]        (default 100000)

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "archive/DatasetModel.h"
#include "archive/Installer.h"
#include "archive/Tdm.h"
#include "forms/ComuneChooser.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

using namespace zol;
using namespace zol::bench;

namespace {

// Records both wall-clock time and processor time at start; restart makes the same call.
struct Timer
{
    QElapsedTimer wall;
    double cpu = 0;
    void start()
    {
        wall.start();
        cpu = cpuMs();
    }
    void restart() { start(); }
};

QString ms(const Timer& t)
{
    // Both times run up to the moment of this call, so it is called right after the measured step.
    return QStringLiteral("%1 ms (processor %2 ms)")
        .arg(t.wall.nsecsElapsed() / 1e6, 0, 'f', 1)
        .arg(cpuMs() - t.cpu, 0, 'f', 1);
}

long residentKb()
{
    // Resident memory in kB from the VmRSS line of /proc/self/status, or -1 when the file or the
    // line is missing. Example: VmRSS:   123456 kB loses its six-character label, is trimmed to
    // 123456 kB, and its first word gives 123456.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a set platform the offscreen one is used, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument; then only the requests' own parties fill the
    // registry.
    const int persons = argc > 1 ? atoi(argv[1]) : 100000;
    QuietInteraction quiet;
    InteractionGuard guard(&quiet);

    QTemporaryDir dir;
    QString error;
    if (!Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A small filing of 100 requests plus persons extra registry rows that no request uses. With
    // the default 100,000 the applicants table holds 100,300 rows: 90 applicant persons, 10
    // companies, 200 beneficiaries and the extra persons.
    bench::SyntheticArchiveOptions o;
    o.requests = 100;
    o.extraPersons = persons;
    bench::SyntheticArchive made;
    if (!bench::fillSyntheticArchive(dir.path(), o, &made, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    Timer t;
    t.start();
    Tdm dm(dir.path());
    dm.DataModuleCreate();
    Table& rich = dm.ttRICHIEDENTI;
    std::printf("archive opened (ten tables, %d applicants read): %s, resident %ld kB\n", rich.rowCount(),
                qPrintable(ms(t)), residentKb());

    // Sorts the data set directly, before any grid exists, for comparison with the click sorts
    // below.
    for (const char* f : {"PERS_CF", "CDENOM", "ID_RICHIEDENTE", "PERS_DNASCITA"}) {
        t.restart();
        rich.sortBy(QLatin1String(f));
        std::printf("data set alone, sort by %s: %s\n", f, qPrintable(ms(t)));
    }
    // The grid starts from the unsorted order.
    rich.clearSort();
    // A list window: the grid over the applicants, shown.
    t.restart();
    QWidget window;
    auto* grid = new DataGrid;
    grid->setAccessibleName(QStringLiteral("Elenco dei richiedenti"));
    grid->setDataset(&rich, {"PERS_CF", "CDENOM", "lkCOMUNE", "PERS_DNASCITA", "ID_RICHIEDENTE"},
                     {"Codice fiscale", "Cognome e nome / Denominazione", "Comune", "Nato il", "N."});
    grid->setColumnWidths({150, 300, 180, 90});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // grab forces a paint, so the time includes drawing the first rows.
    window.grab(); // the first rows painted
    std::printf("list window with its first rows: %s\n", qPrintable(ms(t)));

    const struct
    {
        const char* field;
        const char* what;
    } sorts[] = {{"PERS_CF", "text"},
                 {"CDENOM", "computed name"},
                 {"ID_RICHIEDENTE", "number"},
                 {"PERS_DNASCITA", "date"},
                 {"lkCOMUNE", "looked-up town"}};
    // Each sort starts with the current row in the middle of the list.
    rich.moveTo(rich.rowCount() / 2);
    for (const auto& s : sorts) {
        // Columns are found by field name, since their order in the grid comes from the list given
        // to setDataset.
        const int column = grid->datasetModel()->columnOf(QLatin1String(s.field));
        QHeaderView* h = grid->horizontalHeader();
        t.restart();
        // A click 5 pixels inside the column's header section, the way a user sorts.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
        window.grab();
        std::printf("sort by %-14s (%s): %s\n", s.field, s.what, qPrintable(ms(t)));
    }

    t.restart();
    // Searches for the surname found in the row ten from the end.
    rich.locate(QStringLiteral("PERS_COGNOME"), rich.valueAt(rich.rowCount() - 10, QStringLiteral("PERS_COGNOME")));
    window.grab();
    std::printf("locate a name and show its row: %s\n", qPrintable(ms(t)));

    t.restart();
    rich.append();
    rich.setValue(QStringLiteral("PERS_COGNOME"), QStringLiteral("ROSSI"));
    rich.post();
    window.grab();
    std::printf("add a row (grid keeps its place): %s\n", qPrintable(ms(t)));
    t.restart();
    rich.remove();
    window.grab();
    std::printf("remove a row: %s\n", qPrintable(ms(t)));
    std::printf("resident at the end: %ld kB\n", residentKb());

    // The municipality chooser with the whole list and foreign states.
    t.restart();
    ComuneChooser chooser;
    chooser.load(dm, ComuniScope::WithForeignStates);
    chooser.show();
    std::printf("municipality chooser loaded (%lld rows): %s\n", qlonglong(chooser.comuni().size()), qPrintable(ms(t)));
    chooser.lineEdit()->setFocus();
    // Each prefix is typed from an empty field one key at a time, so each timing covers all the
    // keys of that prefix.
    for (const char* typed : {"s", "sa", "sam", "samo"}) {
        t.restart();
        chooser.lineEdit()->setText(QString());
        QTest::keyClicks(chooser.lineEdit(), QLatin1String(typed));
        std::printf("  matches after \"%s\": %d in %s\n", typed, chooser.matches()->rowCount(), qPrintable(ms(t)));
    }
    return 0;
}
