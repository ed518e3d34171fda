// The filing window on a large archive: a filing of 10,000 requests (each with two beneficiaries,
// two cadastral units, one professional, one company) among 100,000 requests. Measures how long
// the window takes to show its first rows, to sort by a clicked heading, and to copy 1,000
// selected requests with their details into another filing, while counting how often the
// progress bar moved and the window was repainted meanwhile.
//   bench_filings [filings] [requests per filing] [requests to copy]   (default 10 10000 1000)

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "app/forms/WindowCalls.h"
#include "archive/Installer.h"
#include "archive/Tdm.h"
#include "filings/forms/TdlgDenunce.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <ctime>

using namespace zol;
using zol::bench::cpuMs;

namespace {

struct Timer
{
    QElapsedTimer wall;
    double cpu = 0;
    void start()
    {
        wall.start();
        cpu = cpuMs();
    }
    double ms() const { return wall.nsecsElapsed() / 1e6; }
    QString text() const
    {
        return QStringLiteral("%1 ms (processor %2 ms)").arg(ms(), 0, 'f', 1).arg(cpuMs() - cpu, 0, 'f', 1);
    }
};

// Answers every message with its default button and lets the windows repaint for real, noting
// the longest time the window went without a chance to repaint.
class BenchInteraction : public QuietInteraction
{
public:
    void processEvents() override
    {
        if (m_sincePump.isValid())
            longestGapMs = qMax(longestGapMs, m_sincePump.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        ++pumps;
        m_sincePump.start();
    }
    int message(const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        messages << text;
        return defaultButton;
    }
    void startWatching() { m_sincePump.start(); }
    QStringList messages;
    int pumps = 0;
    double longestGapMs = 0;

private:
    QElapsedTimer m_sincePump;
};

// Counts the paint events of a widget and its children.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zol::connectWindowCalls();
    const int filings = argc > 1 ? atoi(argv[1]) : 10;
    const int perFiling = argc > 2 ? atoi(argv[2]) : 10000;
    const int toCopy = argc > 3 ? atoi(argv[3]) : 1000;
    BenchInteraction user;
    InteractionGuard guard(&user);

    QTemporaryDir dir;
    QString error;
    if (!Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Timer t;
    t.start();
    qlonglong source = 0;
    for (int i = 0; i < filings; ++i) {
        bench::SyntheticArchiveOptions o;
        o.progressivo = i + 1;
        o.requests = perFiling;
        o.seed = unsigned(i + 1);
        bench::SyntheticArchive made;
        if (!bench::fillSyntheticArchive(dir.path(), o, &made, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (i == 0)
            source = made.idDenuncia;
    }
    std::printf("archive of %d filings x %d requests made in %s\n", filings, perFiling, qPrintable(t.text()));

    Tdm dm(dir.path());
    dm.DataModuleCreate();
    // The source has its file created (copies are allowed from it); an empty filing of the same
    // year is the target.
    dm.db().exec(QStringLiteral("update DENUNCE set STATO = 'C'"));
    dm.db().exec(QStringLiteral("insert into DENUNCE (ANNO, PROGRESSIVO, DESCRIZIONE, STATO) "
                                "values (2008, 99, 'Denuncia n. 99 / 2008', 'A')"));
    std::printf("requests in the archive: %lld\n",
                dm.db().scalar(QStringLiteral("select count(*) from RICHIESTE")).toLongLong());
    dm.ttDENUNCE.refresh();

    // Opening: the filing becomes current (its requests are read), the window shows its rows.
    t.start();
    dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), source);
    TdlgDenunce window(dm);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.grab();
    std::printf("filing window open with its first rows (%d requests): %s\n", dm.ttRICHIESTE.rowCount(),
                qPrintable(t.text()));

    auto* grid = window.findChild<DataGrid*>(QStringLiteral("gridRichieste"));
    QHeaderView* h = grid->horizontalHeader();
    dm.ttRICHIESTE.moveTo(dm.ttRICHIESTE.rowCount() / 2);
    const struct
    {
        int column;
        const char* what;
    } sorts[] = {{4, "Cognome (looked up)"}, {1, "Protocollo"}, {3, "Cod. Fisc. (looked up)"}, {2, "Indirizzo"},
                 {4, "Cognome again"},       {0, "TR"}};
    for (const auto& s : sorts) {
        t.start();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(s.column) + 5, 5));
        window.grab();
        std::printf("sort by %-24s: %s\n", s.what, qPrintable(t.text()));
    }

    // The copy of toCopy selected requests into the empty filing.
    QAbstractItemModel* model = grid->model();
    QItemSelection selection(model->index(0, 0), model->index(toCopy - 1, model->columnCount() - 1));
    grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    int barMoves = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        if (v > 0)
            ++barMoves;
    });
    PaintCounter paints;
    bar->installEventFilter(&paints);
    // The chooser: its last filing (number 99) is current; press "Seleziona".
    QTimer chooser;
    chooser.setInterval(5);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            chooser.stop();
            t.start();
            user.startWatching();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("bSeleziona")), Qt::LeftButton);
        }
    });
    chooser.start();
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("btnCopiaIn")), Qt::LeftButton);
    const QString copyTime = t.text();
    const qlonglong copied = dm.db()
                                 .scalar(QStringLiteral("select count(*) from RICHIESTE R join DENUNCE D on "
                                                        "D.ID_DENUNCIA = R.ID_DENUNCIA where D.PROGRESSIVO = 99"))
                                 .toLongLong();
    const qlonglong details =
        dm.db()
            .scalar(QStringLiteral(
                "select (select count(*) from BENEFICIARI) + (select count(*) from CATASTO) + (select count(*) from "
                "MDPROF) + (select count(*) from MDIMPR)"))
            .toLongLong();
    std::printf("copy of %d selected requests with their details: %s\n", toCopy, qPrintable(copyTime));
    std::printf("  requests in the target: %lld; detail rows in the archive now: %lld\n", copied, details);
    std::printf("  progress bar moved %d times, repainted %d times; window given a chance to repaint %d times, "
                "longest gap %.1f ms\n",
                barMoves, paints.paints, user.pumps, user.longestGapMs);
    std::printf("  messages: %s\n", qPrintable(user.messages.join(QStringLiteral(" / "))));
    return copied == toCopy ? 0 : 1;
}
