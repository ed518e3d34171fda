// Damaged table files by the hundred: each variant (random bytes at fixed seeds, truncations,
// zeroed header and pages, a folder, a text file or an empty file in place of a table) is opened
// by the data module in a child process, with a time limit. Counts hangs, crashes, rows lost
// (rows that the engine could read from the damaged file and that the table does not hold after
// the start), work files left behind and starts that did not open the other tables.
//   bench_repair [seeds] [parallel]

#include "DamageKit.h"

#include "archive/Connection.h"
#include "archive/Installer.h"
#include "archive/Schema.h"
#include "archive/TableRepair.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace zol;
using test::Damage;

namespace {

// Rows put in each table of the fixture, both for the runs and for the --fixture layout.
const int kRows = 300;
// Each child gets this long from the moment the parent starts waiting on it; past it the child is
// killed and counted as a hang.
const int kTimeLimitMs = 60000;

// Counts what the start shows, answering every question with its default.
class Counting : public QuietInteraction
{
public:
    int messages = 0;
    // Counts calls to beginProgress; the parent reads any count above zero as a repair made during
    // that start.
    int repairs = 0;
    QString last;
    // Returning the default button lets the start go on as if each question had been answered with
    // its preselected choice; only the last text is kept.
    int message(const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        ++messages;
        last = text;
        return defaultButton;
    }
    void beginProgress(const QString&, const QString&) override { ++repairs; }
};

// Copies plain files only, not subfolders, and stops at the first copy that fails; QFile::copy
// also fails when the target already exists.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& f : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f)))
            return false;
    return true;
}

// Read before the damage, so the range of rowids to probe is known; gives 0 when the file does not
// open, and an empty table's NULL max also reads as 0.
qint64 highestRowid(const QString& path, const QString& table)
{
    Connection c;
    if (!c.open(path, false, true))
        return 0;
    return c.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(table)).toLongLong();
}

// One variant, in the child process: prints one line RESULT ... and returns 0.
int runCase(const QStringList& a)
{
    // The arguments arrive in the order main passes them to the child: fixture folder, table,
    // damage kind, seed, count, length.
    const QString fixture = a.at(0);
    const QString table = a.at(1);
    Damage d;
    d.kind = Damage::Kind(a.at(2).toInt());
    d.seed = a.at(3).toUInt();
    d.count = a.at(4).toInt();
    d.length = a.at(5).toInt();

    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("ZOL_KEEP_CASE")) { // to look at one case afterwards
        dir.setAutoRemove(false);
        std::fprintf(stderr, "%s\n", qPrintable(dir.path()));
    }
    const QString program = dir.path() + QLatin1Char('/');
    const QString data = program + QStringLiteral("dati/");
    // A nonzero exit makes the parent count this variant as a crash.
    if (!copyFolder(fixture + QStringLiteral("/dati"), data))
        return 3;
    const QString path = data + table + QStringLiteral(".DAT");
    const qint64 highest = highestRowid(path, table);
    QString error;
    // A damage that cannot be applied prints SKIP and exits 0, so the parent counts it as skipped,
    // not as a crash.
    if (!test::applyDamage(path, d, &error)) {
        std::printf("SKIP %s\n", qPrintable(error));
        return 0;
    }
    // The rows the engine itself can still read from the damaged file; this is the baseline for
    // rows lost.
    const test::ReadableRows before = test::readableRows(path, table, highest);

    Counting ui;
    InteractionGuard guard(&ui);
    QElapsedTimer clock;
    clock.start();
    bool othersOpen = true;
    bool tableOpen = false;
    {
        Tdm dm(program);
        dm.DataModuleCreate();
        // tableOpen comes from the damaged table's own view; othersOpen stays true only if every
        // other view is active.
        for (Table* t : dm.views()) {
            if (t->tableName() == table)
                tableOpen = t->isActive();
            else
                othersOpen = othersOpen && t->isActive();
        }
    }
    // The elapsed time covers both creating and destroying the data module.
    const qint64 ms = clock.elapsed();
    // Probing 64 rowids past the highest before the damage lets rows with higher rowids still
    // count in after; the parent flags after > before.
    const test::ReadableRows after = test::readableRows(path, table, highest + 64);
    // When the table did not open, every row that was readable before counts as missing.
    const int missing = tableOpen ? int(test::missingRows(before, after).size()) : before.size();
    const int stray = int(test::strayFiles(data).size());
    // Saved now, since the second start below uses its own counter.
    const int firstMessages = ui.messages;
    int leftDamaged = 0;
    // The integrity check runs only on a table that opened; a file that then fails to open, or any
    // answer other than "ok", counts as left damaged.
    if (tableOpen) {
        Connection c;
        leftDamaged = c.open(path, false, true) &&
                              c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok")
                          ? 0
                          : 1;
    }
    const int repairs = ui.repairs;

    // A second start on the same folder, with fresh counters: a repair here on a table that opened
    // is reported as repaired again.
    Counting again;
    {
        InteractionGuard second(&again);
        Tdm dm(program);
        dm.DataModuleCreate();
    }
    // Twelve fields; finish reads them by position, so their order must match there (index 8 is
    // the milliseconds, 9 and 10 the second start, 11 leftDamaged).
    std::printf("RESULT %d %d %d %d %d %d %d %d %lld %d %d %d\n", before.size(), after.size(), missing, stray, repairs,
                tableOpen ? 1 : 0, othersOpen ? 1 : 0, firstMessages, ms, again.repairs, again.messages, leftDamaged);
    std::fflush(stdout);
    return 0;
}

struct Variant
{
    QString table;
    Damage damage;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--case"))
        return runCase(args.mid(1));
    // Repairs one given file as it stands; prints the summary or the reason, then the kept path.
    if (args.value(0) == QLatin1String("--repair")) { // repairs one file as it is: --repair FILE TABLE
        const TableRepairResult r = repairTableFile(args.value(1), args.value(2));
        std::printf("%s\n%s\n", qPrintable(r.ok ? r.summary() : r.reason), qPrintable(r.keptPath));
        return r.ok ? 0 : 1;
    }
    // Only lays out the fixture in the named folder, for running one case by hand.
    if (args.value(0) == QLatin1String("--fixture")) { // lays out the fixture in a folder, to look at one case
        QString error;
        const bool ok = Installer::createProgramFolder(args.value(1), &error) &&
                        test::fillFixture(args.value(1) + QStringLiteral("/dati"), kRows, &error);
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return ok ? 0 : 1;
    }
    // Seeds default to 20 and parallel children to 2, with at least one child.
    const int seeds = args.value(0, QStringLiteral("20")).toInt();
    const int parallel = qMax(1, args.value(1, QStringLiteral("2")).toInt());

    QTemporaryDir fixture;
    QString error;
    if (!Installer::createProgramFolder(fixture.path(), &error) ||
        !test::fillFixture(fixture.path() + QStringLiteral("/dati"), kRows, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QList<Variant> variants;
    // Pairs of (count, length) for the random-byte damage.
    const QList<QPair<int, int>> spots = {{1, 1}, {1, 16}, {3, 64}, {8, 200}, {1, 4096}};
    for (const TableDef& def : Schema::tables()) {
        const auto add = [&](Damage::Kind kind, unsigned seed = 0, int count = 1, int length = 16) {
            Damage d;
            d.kind = kind;
            d.seed = seed;
            d.count = count;
            d.length = length;
            variants << Variant{def.name, d};
        };
        for (int s = 1; s <= seeds; ++s)
            for (const auto& spot : spots)
                add(Damage::RandomBytes, unsigned(s * 1000 + spot.first * 10 + spot.second), spot.first, spot.second);
        for (Damage::Kind k : {Damage::TruncateByte, Damage::TruncatePage, Damage::ZeroHeader, Damage::ZeroFirstPage,
                               Damage::ZeroLastPage, Damage::ZeroIndexPage, Damage::ZeroRootPage, Damage::LoopingTree,
                               Damage::Folder, Damage::TextFile, Damage::Empty})
            add(k);
        // Page count in 4096-byte pages of the undamaged fixture file: a 40960-byte file gives 10
        // pages and ZeroPage variants for pages 2 to 9, the page number carried in the seed.
        const qint64 pages = QFileInfo(fixture.path() + QStringLiteral("/dati/") + def.fileName()).size() / 4096;
        for (qint64 p = 2; p < pages; ++p)
            add(Damage::ZeroPage, unsigned(p));
    }

    struct Totals
    {
        int run = 0, skipped = 0, hangs = 0, crashes = 0, lost = 0, stray = 0, othersClosed = 0, unavailable = 0,
            repaired = 0, repairedAgain = 0, moreThanOneMessage = 0, recoveredBeyond = 0, leftDamaged = 0;
        qint64 maxMs = 0, readable = 0, after = 0;
    } t;
    QElapsedTimer total;
    total.start();
    QList<QPair<QProcess*, Variant>> running;
    int next = 0;
    // Classifies one finished child and adds it to the totals; each early return counts it once as
    // not started, hang, crash or skipped.
    const auto finish = [&](QProcess* p, const Variant& v) {
        const QString what = QStringLiteral("%1, %2").arg(v.table, test::describe(v.damage));
        // A child that never started is counted with the crashes.
        if (p->state() == QProcess::NotRunning && p->error() == QProcess::FailedToStart) {
            ++t.crashes;
            std::printf("NOT STARTED %s: %s\n", qPrintable(what), qPrintable(p->errorString()));
            return;
        }
        if (!p->waitForFinished(kTimeLimitMs)) {
            p->kill();
            p->waitForFinished();
            ++t.hangs;
            std::printf("HANG  %s\n", qPrintable(what));
            return;
        }
        // Standard output is read before the exit status is checked, while it is still buffered.
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            ++t.crashes;
            std::printf("CRASH %s (%s)\n", qPrintable(what),
                        qPrintable(QString::fromLocal8Bit(p->readAllStandardError())));
            return;
        }
        if (out.startsWith(QLatin1String("SKIP"))) {
            ++t.skipped;
            return;
        }
        // Takes the text after "RESULT "; fewer than twelve fields is treated as a crash.
        const QStringList r = out.section(QLatin1String("RESULT "), 1).trimmed().split(QLatin1Char(' '));
        if (r.size() < 12) {
            ++t.crashes;
            std::printf("NO RESULT %s: %s\n", qPrintable(what), qPrintable(out));
            return;
        }
        ++t.run;
        const int before = r.at(0).toInt(), after = r.at(1).toInt(), missing = r.at(2).toInt(), stray = r.at(3).toInt();
        const bool repaired = r.at(4).toInt() > 0, open = r.at(5).toInt(), others = r.at(6).toInt();
        const int messages = r.at(7).toInt();
        t.maxMs = qMax(t.maxMs, r.at(8).toLongLong());
        t.readable += before;
        t.after += open ? after : 0;
        t.lost += missing;
        t.stray += stray;
        t.othersClosed += others ? 0 : 1;
        t.unavailable += open ? 0 : 1;
        t.repaired += repaired ? 1 : 0;
        t.repairedAgain += r.at(9).toInt() > 0 && open ? 1 : 0;
        t.moreThanOneMessage += messages > 1 ? 1 : 0;
        t.recoveredBeyond += open && after > before ? 1 : 0;
        t.leftDamaged += r.at(11).toInt();
        // The FAULT line mirrors the counts that matter: rows lost, stray files, other tables
        // closed, several messages, a repair again, or a table left damaged.
        if (missing || stray || !others || messages > 1 || (r.at(9).toInt() > 0 && open) || r.at(11).toInt())
            std::printf("FAULT %s: %s\n", qPrintable(what), qPrintable(r.join(QLatin1Char(' '))));
        if (!open)
            std::printf("closed %s (%d rows readable before)\n", qPrintable(what), before);
    };
    // Keeps up to parallel children running, then waits on the oldest; results are therefore taken
    // in start order, and a slow child delays the collection of later ones.
    while (next < variants.size() || !running.isEmpty()) {
        while (running.size() < parallel && next < variants.size()) {
            const Variant& v = variants.at(next++);
            auto* p = new QProcess;
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--case"), fixture.path(), v.table, QString::number(int(v.damage.kind)),
                      QString::number(v.damage.seed), QString::number(v.damage.count),
                      QString::number(v.damage.length)});
            // A start failure is not handled here; finish sees it as FailedToStart.
            p->waitForStarted();
            running << qMakePair(p, v);
        }
        auto done = running.takeFirst();
        finish(done.first, done.second);
        delete done.first;
    }

    std::printf("\nvariants run: %d (skipped %d)\n", t.run, t.skipped);
    std::printf("hangs: %d\ncrashes: %d\nrows lost: %d\nstray files: %d\nstarts without the other tables: %d\n",
                t.hangs, t.crashes, t.lost, t.stray, t.othersClosed);
    std::printf("more than one message at a start: %d\nrepaired again at the next start: %d\n", t.moreThanOneMessage,
                t.repairedAgain);
    std::printf("tables open after the start that fail the integrity check: %d\n", t.leftDamaged);
    std::printf("repaired: %d; table left unavailable: %d; more rows than the engine read before: %d\n", t.repaired,
                t.unavailable, t.recoveredBeyond);
    std::printf("rows readable before: %lld; rows in the tables after: %lld\n", t.readable, t.after);
    std::printf("longest start: %lld ms; all variants: %.0f s\n", t.maxMs, total.elapsed() / 1000.0);
    // Only hangs, crashes, rows lost, stray files, starts without the other tables and damaged
    // tables make the exit status 1; skips, repairs and unavailable tables are only reported.
    return t.hangs || t.crashes || t.lost || t.stray || t.othersClosed || t.leftDamaged ? 1 : 0;
}
