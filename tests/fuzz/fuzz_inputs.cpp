// Feeds mutated report templates and mutated transmission files to the template parser, the
// report layout and painting, and the transmission file validator, and counts what happens.
//
//     fuzz_inputs [--target templates|transmission|all] [--iterations N] [--seed S]
//                 [--out FOLDER] [--hang-seconds T]
//
// Each case is made from a seed file (the shipped templates, the transmission files under
// seeds/) by one to eight mutations: bits flipped, bytes set, inserted and deleted, pieces of the
// same or another seed spliced in, pieces repeated (which makes deep brackets and long chains),
// lines dropped or repeated, and tokens that templates and records care about ("nan", "1e308",
// "(", "\r\n", ...). A case is fully determined by the seed number, the target and its index.
//
// The cases run in a child process (this program with --child); when a child dies (a crash, a
// sanitizer report) or stops giving signs of life for T seconds (a hang), the case is written to
// the output folder with the child's messages and a new child goes on from the next case.
// Run it from a build made with -DZOL_SANITIZE=ON to have AddressSanitizer and
// UndefinedBehaviorSanitizer look at every case. The exit code is 0 when no case crashed, hung
// or broke a rule (a refused template must say "Modello di stampa", file, line).

#include "SampleArchive.h"
#include "TestFolder.h"

#include "archive/Query.h"
#include "archive/Tdm.h"
#include "reports/PrintRoutines.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFunctions.h"
#include "reports/ReportPainter.h"
#include "transmission/TransmissionValidator.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cctype>
#include <cstdio>
#include <random>

using namespace zol;

namespace {

// One input to mutate: the file name, which picks the report request for templates, and its bytes.
struct Seed
{
    QString name;
    QByteArray bytes;
};

// Files are taken in name order, so the same folder gives the same seed numbers and thus the same
// cases; a file that cannot be opened is skipped without a message.
QList<Seed> readSeeds(const QString& folder, const QStringList& patterns)
{
    QList<Seed> seeds;
    for (const QFileInfo& f : QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            seeds.append({f.fileName(), file.readAll()});
    }
    return seeds;
}

QList<Seed> templateSeeds()
{
    // ZOL_SOURCE_DIR is a string macro joined to the path at compile time.
    return readSeeds(QStringLiteral(ZOL_SOURCE_DIR "/templates"), {QStringLiteral("*.frf")});
}

QList<Seed> transmissionSeeds()
{
    return readSeeds(QStringLiteral(ZOL_SOURCE_DIR "/tests/fuzz/seeds"), {QStringLiteral("*.txt")});
}

// --- Mutations

const char* const kTemplateTokens[] = {"(",
                                       ")",
                                       "[",
                                       "]",
                                       "\"",
                                       "'",
                                       "+",
                                       "-",
                                       "*",
                                       "/",
                                       "nan",
                                       "inf",
                                       "-inf",
                                       "1e308",
                                       "1e-308",
                                       "0",
                                       "-1",
                                       "99999999999999999999",
                                       "9223372036854775807",
                                       "\n",
                                       "\\n",
                                       "\\",
                                       "=",
                                       " stretch",
                                       " grow",
                                       "band masterdata height=",
                                       "end\n",
                                       "IIF(",
                                       "SUBSTR(",
                                       "RPCATASTO(",
                                       "PAGE",
                                       "PAGES",
                                       "ROW",
                                       " x=",
                                       " h=",
                                       " w=",
                                       "page width=",
                                       "margins=",
                                       " frame=all",
                                       ",",
                                       "\xC3\xA0",
                                       "\xE2\x82\xAC",
                                       "\xFF",
                                       "\r",
                                       " and ",
                                       " or not ",
                                       "TODAY + ",
                                       "FORMATNUMBER(",
                                       "'' ",
                                       "0.000001"};

// Pieces the token mutation inserts into transmission files: line ends, blanks, digits, letters
// and single bytes.
const char* const kRecordTokens[] = {"\r\n", "\n",   "\r",   " ",        "0",        "9",        "A",
                                     "\x00", "\xFF", "\xE0", "99999999", "31022008", "00000000", "ZOL",
                                     "1",    "2",    "3",    "4",        "5",        "        "};

// One Mutator per case: each random choice comes from m_rng, seeded only from seed, target and
// index, so the same triple gives the same bytes in the child and, after a crash, in the parent.
class Mutator
{
public:
    Mutator(quint64 seed, int target, qint64 index)
    {
        // The 64-bit seed and index are split into two 32-bit halves, so their high bits also
        // change the sequence.
        std::seed_seq seq{quint32(seed), quint32(seed >> 32), quint32(target), quint32(index), quint32(index >> 32)};
        m_rng.seed(seq);
    }

    // A number in 0..n-1; for n of 0 or 1 it returns 0 without drawing, since the distribution
    // cannot be built on the empty range (0, -1).
    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // The seed a case starts from, and the case.
    QByteArray mutate(const QList<Seed>& seeds, bool records, int* seedIndex)
    {
        *seedIndex = below(int(seeds.size()));
        // The seeds must not be empty: runChild stops with code 3 before any case when they are.
        QByteArray data = seeds.at(*seedIndex).bytes;
        // Mostly few mutations, so that many cases still parse and reach the layout.
        int rounds = 1;
        // One round, plus one more with chance 1/3 each time, up to 8: two thirds of cases get a
        // single mutation and two rounds come with chance 2/9.
        while (rounds < 8 && below(3) == 0)
            ++rounds;
        for (int r = 0; r < rounds; ++r) {
            // Templates take a format-aware change in half of the rounds; transmission files take
            // only the byte-level ones.
            if (!records && below(2))
                mutateTemplate(data);
            else
                mutateOnce(data, seeds, records);
        }
        return data;
    }

private:
    // A place in 0..size, both ends included, so inserts may also append.
    int pos(const QByteArray& d) { return below(int(d.size()) + 1); }

    // Changes that keep a template readable: a measure or a number replaced, an expression
    // nested, chained or pushed to the limits of whole numbers.
    void mutateTemplate(QByteArray& d)
    {
        static const char* const numbers[] = {"nan",
                                              "inf",
                                              "-inf",
                                              "1e308",
                                              "1e-308",
                                              "0",
                                              "0.0001",
                                              "5000",
                                              "4999.9",
                                              "5000.1",
                                              "-1",
                                              "300",
                                              "100000",
                                              "72",
                                              "4",
                                              "3.99",
                                              "9223372036854775807"};
        // Half the time a number in the text is replaced by one of these values, e.g. "height=20"
        // becoming "height=nan".
        if (below(2)) {
            QList<QPair<int, int>> runs; // numbers: start, length
            // A run starts at a digit and goes on over digits and dots, so "12.5.3" is one run; a
            // run never starts with a dot.
            for (int i = 0; i < d.size();) {
                if (!std::isdigit(static_cast<unsigned char>(d.at(i)))) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < d.size() && (std::isdigit(static_cast<unsigned char>(d.at(j))) || d.at(j) == '.'))
                    ++j;
                runs.append({i, j - i});
                i = j;
            }
            if (runs.isEmpty())
                return;
            const auto run = runs.at(below(int(runs.size())));
            d.replace(run.first, run.second, numbers[below(int(std::size(numbers)))]);
            return;
        }
        // Otherwise each "[" is paired with the next "]", without nesting: "[A] x [B]" gives A and
        // B, and an unmatched "[" ends the scan.
        QList<QPair<int, int>> exprs; // the inside of [ ... ]
        for (int i = 0; i < d.size(); ++i) {
            if (d.at(i) != '[')
                continue;
            const int close = int(d.indexOf(']', i));
            if (close < 0)
                break;
            exprs.append({i + 1, close - i - 1});
            i = close;
        }
        if (exprs.isEmpty())
            return;
        const auto e = exprs.at(below(int(exprs.size())));
        const QByteArray x = d.mid(e.first, e.second);
        // Two draws: half the time k is in 1..40, otherwise in 1..2500, so both shallow and very
        // deep nesting occur.
        const int k = 1 + below(below(2) ? 40 : 2500);
        QByteArray y;
        switch (below(7)) {
        case 0:
            // With k=3 and x "ROW" this gives "(((ROW)))"; the chains and IIF cases cap k at 300
            // and 200, since each copy repeats all of x.
            y = QByteArray(k, '(') + x + QByteArray(k, ')');
            break;
        case 1:
            y = x + QByteArray(" + " + x).repeated(qMin(k, 300));
            break;
        case 2:
            y = QByteArray(k, '-') + x;
            break;
        case 3:
            y = QByteArray("IIF(1 = 1, ").repeated(qMin(k, 200)) + x + QByteArray(", '')").repeated(qMin(k, 200));
            break;
        case 4:
            y = "SUBSTR(" + x + ", 9223372036854775807, -9223372036854775807)";
            break;
        case 5:
            y = "(" + x + ") * 9223372036854775807 - 9223372036854775807 * ROW";
            break;
        default:
            y = "TODAY + " + x + " + 3000000";
            break;
        }
        d.replace(e.first, e.second, y);
    }

    void mutateOnce(QByteArray& d, const QList<Seed>& seeds, bool records)
    {
        // Ten choices; 8 and 9 both reach the default, so a token insert is twice as likely as
        // each other change.
        switch (below(10)) {
        case 0: // flip a bit
            if (!d.isEmpty()) {
                const int i = below(int(d.size()));
                // XOR with one bit out of 8 flips exactly that bit.
                d[i] = char(d.at(i) ^ (1 << below(8)));
            }
            break;
        case 1: // set a byte
            if (!d.isEmpty())
                d[below(int(d.size()))] = char(below(256));
            break;
        case 2: // insert random bytes
            d.insert(pos(d), randomBytes(1 + below(16)));
            break;
        case 3: { // delete a range
            const int at = pos(d);
            // Up to 400 bytes for records, 64 for templates; a length past the end deletes to the
            // end.
            d.remove(at, 1 + below(records ? 400 : 64));
            break;
        }
        case 4: { // splice a piece of a seed in
            const QByteArray& other = seeds.at(below(int(seeds.size()))).bytes;
            // For an empty seed this is 0 and mid() gives nothing, so the splice inserts no bytes.
            const int from = below(int(other.size()));
            d.insert(pos(d), other.mid(from, 1 + below(records ? 800 : 200)));
            break;
        }
        case 5: { // repeat a piece many times: deep brackets, long chains, long lines
            const int from = below(int(d.size()));
            const QByteArray piece = d.mid(from, 1 + below(8));
            // The piece is repeated in front of itself up to 64 times, or 3000 in half the draws,
            // which makes the deep brackets and long lines.
            d.insert(from, piece.repeated(1 + below(below(2) ? 64 : 3000)));
            break;
        }
        case 6: { // drop or repeat a line
            const QList<QByteArray> lines = d.split('\n');
            const int l = below(int(lines.size()));
            QList<QByteArray> out = lines;
            if (below(2))
                out.removeAt(l);
            else
                out.insert(l, lines.at(l));
            // Joining with the same separator gives back the file with line l dropped or doubled.
            d = out.join('\n');
            break;
        }
        case 7: // truncate
            // The cut may be at 0, which leaves an empty file.
            d.truncate(pos(d));
            break;
        default: // a token the format cares about
            if (records) {
                const char* t = kRecordTokens[below(int(std::size(kRecordTokens)))];
                // "\x00" is the empty C string: it stands for one NUL byte.
                d.insert(pos(d), *t ? QByteArray(t) : QByteArray(1, '\0'));
            } else {
                d.insert(pos(d), QByteArray(kTemplateTokens[below(int(std::size(kTemplateTokens)))]));
            }
            break;
        }
    }

    QByteArray randomBytes(int n)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char(below(256));
        return b;
    }

    // The only source of randomness; below() is its only user.
    std::mt19937_64 m_rng;
};

// These values go to the child as numbers on its command line and into the Mutator's seed.
enum Target { Templates = 1, Transmission = 2 };

// Used by the child to make each case and by the parent to make it again for a saved finding;
// seedIndex is optional.
QByteArray caseBytes(quint64 seed, Target target, qint64 index, const QList<Seed>& seeds, int* seedIndex = nullptr)
{
    int from = 0;
    Mutator m(seed, target, index);
    const QByteArray bytes = m.mutate(seeds, target == Transmission, &from);
    if (seedIndex)
        *seedIndex = from;
    return bytes;
}

// --- The child: runs cases and says which one it is on.

struct Counts
{
    qint64 cases = 0;
    qint64 accepted = 0; // template prepared / transmission file valid
    qint64 refused = 0;  // template refused with a message / file with problems
    // Transmission files that validate() could not read at all.
    qint64 unreadable = 0;
    qint64 broken = 0; // a rule of the program broken (reported on standard error)
    // Total pages of the prepared templates; problems is the total reported by the validator.
    qint64 pages = 0;
    qint64 problems = 0;
    // The longest single case in milliseconds, timed around the run only.
    qint64 slowestMs = 0;
};

// The print of each shipped template, on the sample archive, as the program makes it.
class TemplateBench
{
public:
    // A data module on a temporary folder is filled with the sample archive, then the report
    // functions are installed and mtProblemi opened on it; any failure returns false and the child
    // exits with 4.
    bool open()
    {
        if (!m_folder.isValid())
            return false;
        m_dm = std::make_unique<Tdm>(m_folder.path());
        m_dm->DataModuleCreate();
        QString error;
        if (!m_dm->startError().isEmpty() || !test::fillSampleArchive(*m_dm, &error))
            return false;
        installReportFunctions(*m_dm);
        m_dm->mtProblemi.open();
        return m_file.open();
    }

    // Picks the data a template is printed on from its seed file name; problemi.frf prints
    // mtProblemi, and any name not listed prints every request through Q1 with fixed variables.
    ReportRequest requestFor(const QString& name)
    {
        Tdm& dm = *m_dm;
        if (name == QLatin1String("denuncia.frf"))
            return denunciaReport(dm);
        if (name == QLatin1String("richiedenti.frf"))
            return richiedentiReport(dm);
        if (name == QLatin1String("professionisti.frf"))
            return professionistiReport(dm);
        if (name == QLatin1String("Imprese.frf"))
            return impreseReport(dm);
        ReportRequest r;
        if (name == QLatin1String("problemi.frf")) {
            r.master = &dm.mtProblemi;
            return r;
        }
        // Q1 is closed before setSql so the query can be set again for each case.
        dm.Q1.close();
        dm.Q1.setSql(QStringLiteral("select * from RICHIESTE"));
        dm.Q1.open();
        r.master = &dm.Q1;
        r.variables = {{"ENTE", "COMUNE DI PROVA"}, {"ANNUALITA", "TUTTE"}, {"TIPODOC", "TUTTI"}, {"CRITERI", ""}};
        return r;
    }

    void run(const QString& seedName, const QByteArray& bytes, Counts& c)
    {
        const ReportRequest request = requestFor(seedName);
        // The same temporary file is emptied and rewritten for each case; the flush puts all bytes
        // on disk before loadFromFile reads them by name.
        m_file.resize(0);
        m_file.seek(0);
        m_file.write(bytes);
        m_file.flush();
        ReportEngine engine;
        for (auto it = request.variables.cbegin(); it != request.variables.cend(); ++it)
            engine.setVariable(it.key(), it.value());
        engine.setDataset(request.master);
        // prepareReport runs only when loading succeeded.
        const bool ok = engine.loadFromFile(m_file.fileName()) && engine.prepareReport();
        if (!ok) {
            ++c.refused;
            if (qEnvironmentVariableIsSet("ZOL_FUZZ_VERBOSE"))
                std::fprintf(stderr, "%s\n", qPrintable(engine.errorString()));
            // A refusal must start with "Modello di stampa" and the quoted file name; any other
            // message is counted broken and written to standard error.
            const QString prefix =
                QStringLiteral("Modello di stampa \"%1\"").arg(QFileInfo(m_file.fileName()).fileName());
            if (!engine.errorString().startsWith(prefix)) {
                ++c.broken;
                std::fprintf(stderr, "message without its place: %s\n", qPrintable(engine.errorString()));
            }
            return;
        }
        ++c.accepted;
        const report::PreparedReport& r = engine.prepared();
        c.pages += r.pages.size();
        // A template accepted with no pages is also counted as a broken rule.
        if (r.pages.isEmpty()) {
            ++c.broken;
            std::fprintf(stderr, "prepared without pages\n");
            return;
        }
        // The first and the last page painted small, as the preview's thumbnails would be.
        QImage image(100, 140, QImage::Format_RGB32);
        // Pages 0 and the last; with one page, page 0 is painted twice.
        for (int page : {0, int(r.pages.size()) - 1}) {
            image.fill(Qt::white);
            // The painter lives for one page, so it ends before the image is filled for the next.
            QPainter p(&image);
            p.scale(100.0 / r.paperSize.width(), 140.0 / r.paperSize.height());
            report::paintPage(p, r, page);
        }
    }

private:
    // Members are destroyed in reverse order, so the file and the data module go before the folder
    // they use.
    test::TestFolder m_folder;
    std::unique_ptr<Tdm> m_dm;
    // The XXXXXX part is replaced to make the name unique; the .frf suffix stays.
    QTemporaryFile m_file{QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX.frf")};
};

// QBuffer needs a non-const array, so the case is copied; validate() returning false counts as
// unreadable, otherwise the file is valid or has problems.
void runTransmission(const QByteArray& bytes, Counts& c)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TransmissionValidator v;
    if (!v.validate(&buffer)) {
        ++c.unreadable;
        return;
    }
    (v.isValid() ? c.accepted : c.refused) += 1;
    c.problems += v.problems().size();
    for (const TransmissionValidator::Problem& p : v.problems()) {
        // Each problem needs a line in 1..lines+1 (a 10-line file allows 1 to 11), from not after
        // to, and some text; only the first offender of a case is counted.
        if (p.line < 1 || p.line > qMax<qlonglong>(1, v.counts().lines + 1) || p.from > p.to || p.text.isEmpty()) {
            ++c.broken;
            std::fprintf(stderr, "problem out of place: %s\n", qPrintable(p.toString()));
            break;
        }
    }
}

// Prints "#i" before each case and "done" with eight totals at the end; exits with 3 without seeds
// and 4 when the bench cannot open.
int runChild(Target target, quint64 seed, qint64 from, qint64 to)
{
    const QList<Seed> seeds = target == Templates ? templateSeeds() : transmissionSeeds();
    if (seeds.isEmpty())
        return 3;
    TemplateBench bench;
    if (target == Templates && !bench.open())
        return 4;
    Counts c;
    for (qint64 i = from; i < to; ++i) {
        std::printf("#%lld\n", i);
        // Flushed before the case runs, or the line could be lost in the buffer when the child
        // dies, and the parent would blame the wrong case.
        std::fflush(stdout);
        int from = 0;
        const QByteArray bytes = caseBytes(seed, target, i, seeds, &from);
        QElapsedTimer t;
        t.start();
        if (target == Templates) {
            // Printed as the print of the template the case was made from.
            bench.run(seeds.at(from).name, bytes, c);
        } else {
            runTransmission(bytes, c);
        }
        c.slowestMs = qMax(c.slowestMs, t.elapsed());
        ++c.cases;
    }
    std::printf("done %lld %lld %lld %lld %lld %lld %lld %lld\n", c.cases, c.accepted, c.refused, c.unreadable,
                c.broken, c.pages, c.problems, c.slowestMs);
    std::fflush(stdout);
    return 0;
}

// --- The parent: runs children, restarts them after a crash or a hang, sums up.

struct Summary
{
    Counts counts;
    int crashes = 0;
    int hangs = 0;
    // One line per crash, hang or failure to start; any entry makes the exit code 1.
    QStringList findings;
};

// Writes the case and the child's standard error side by side, e.g. out/template-crash-137.frf and
// out/template-crash-137.log.
void saveFinding(const QString& out, const QString& kind, Target target, qint64 index, const QByteArray& bytes,
                 const QByteArray& log, Summary& s)
{
    QDir().mkpath(out);
    const QString base =
        QStringLiteral("%1/%2-%3-%4")
            .arg(out, target == Templates ? QStringLiteral("template") : QStringLiteral("transmission"), kind)
            .arg(index);
    QFile input(base + (target == Templates ? QStringLiteral(".frf") : QStringLiteral(".txt")));
    if (input.open(QIODevice::WriteOnly))
        input.write(bytes);
    QFile messages(base + QStringLiteral(".log"));
    if (messages.open(QIODevice::WriteOnly))
        messages.write(log);
    s.findings
        << QStringLiteral("%1 at case %2: %3").arg(kind).arg(index).arg(QDir::toNativeSeparators(input.fileName()));
}

// Starts a child on cases next..iterations-1 and, after each crash or hang, a new one from the
// case after it, until a child prints "done".
Summary runParent(Target target, quint64 seed, qint64 iterations, const QString& out, int hangSeconds)
{
    Summary s;
    const QList<Seed> seeds = target == Templates ? templateSeeds() : transmissionSeeds();
    qint64 next = 0;
    while (next < iterations) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Defaults only when the user set none: errors end the child so that they count as
        // crashes, and leaks are not reported.
        if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1"));
        if (!env.contains(QStringLiteral("UBSAN_OPTIONS")))
            env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=1:print_stacktrace=1"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Five arguments after the program name, as main requires for "--child".
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QString::number(int(target)), QString::number(seed),
                     QString::number(next), QString::number(iterations)});
        if (!child.waitForStarted()) {
            s.findings << QStringLiteral("the child process did not start");
            return s;
        }
        qint64 current = -1;
        QByteArray pending;
        bool finished = false, hung = false;
        QElapsedTimer quiet;
        quiet.start();
        QList<qint64> done;
        while (!finished) {
            // Waits at most 200 ms at a time, so that output is read and the hang timer checked
            // while the child runs.
            finished = child.waitForFinished(200);
            pending += child.readAllStandardOutput();
            int nl;
            // Only whole lines are handled; a partial line stays in pending until the rest
            // arrives.
            while ((nl = int(pending.indexOf('\n'))) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                if (line.startsWith('#')) {
                    // Each new case restarts the timer, so a hang is one case that runs longer
                    // than hangSeconds.
                    current = line.mid(1).toLongLong();
                    quiet.restart();
                } else if (line.startsWith("done ")) {
                    for (const QByteArray& n : line.mid(5).split(' '))
                        done << n.toLongLong();
                }
            }
            if (!finished && quiet.elapsed() > hangSeconds * 1000) {
                hung = true;
                child.kill();
                child.waitForFinished();
                finished = true;
            }
        }
        // Eight totals mean the child ran all its cases: they are added, its standard error is
        // passed on and this target ends.
        if (done.size() == 8) {
            Counts& c = s.counts;
            c.cases += done[0];
            c.accepted += done[1];
            c.refused += done[2];
            c.unreadable += done[3];
            c.broken += done[4];
            c.pages += done[5];
            c.problems += done[6];
            c.slowestMs = qMax(c.slowestMs, done[7]);
            const QByteArray log = child.readAllStandardError();
            if (!log.isEmpty())
                std::fprintf(stderr, "%s", log.constData());
            break;
        }
        // No case was reported, so the child failed before its first one; this stops the target to
        // avoid starting children forever.
        if (current < 0) {
            s.findings << QStringLiteral("the child process failed before its first case (exit code %1): %2")
                              .arg(child.exitCode())
                              .arg(QString::fromLocal8Bit(child.readAllStandardError()).trimmed());
            return s;
        }
        // Died or hung at case `current`: the cases before it ran clean but their counts are
        // lost with the child; the run goes on after it.
        s.counts.cases += current - next + 1;
        (hung ? s.hangs : s.crashes) += 1;
        saveFinding(out, hung ? QStringLiteral("hang") : QStringLiteral("crash"), target, current,
                    caseBytes(seed, target, current, seeds), child.readAllStandardError(), s);
        next = current + 1;
    }
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before QGuiApplication is built, so the parent and a child started by hand need no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The child form is chosen only with exactly four values after "--child"; anything else is
    // read as options.
    if (args.value(0) == QLatin1String("--child") && args.size() == 5)
        return runChild(Target(args.at(1).toInt()), args.at(2).toULongLong(), args.at(3).toLongLong(),
                        args.at(4).toLongLong());

    QString targets = QStringLiteral("all");
    qint64 iterations = 3000;
    quint64 seed = 1;
    QString out = QDir::currentPath() + QStringLiteral("/fuzz-findings");
    int hangSeconds = 30;
    // Options are read as name and value pairs; an unknown name prints the usage and exits with 2.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString& a = args.at(i);
        const QString& v = args.at(i + 1);
        if (a == QLatin1String("--target"))
            targets = v;
        else if (a == QLatin1String("--iterations"))
            iterations = v.toLongLong();
        else if (a == QLatin1String("--seed"))
            seed = v.toULongLong();
        else if (a == QLatin1String("--out"))
            out = v;
        else if (a == QLatin1String("--hang-seconds"))
            hangSeconds = v.toInt();
        else {
            std::fprintf(stderr, "uso: fuzz_inputs [--target templates|transmission|all] [--iterations N] [--seed S] "
                                 "[--out CARTELLA] [--hang-seconds T]\n");
            return 2;
        }
    }
    bool clean = true;
    // Templates then transmission files, each with the same seed and case count, each timed and
    // summed up on its own.
    for (Target t : {Templates, Transmission}) {
        if (targets != QLatin1String("all") &&
            targets != (t == Templates ? QLatin1String("templates") : QLatin1String("transmission")))
            continue;
        QElapsedTimer timer;
        timer.start();
        const Summary s = runParent(t, seed, iterations, out, hangSeconds);
        const Counts& c = s.counts;
        if (t == Templates)
            std::printf("templates: %lld cases in %.1f s; %lld prepared (%lld pages), %lld refused with a message; "
                        "%d crashes, %d hangs, %lld rules broken; slowest case %lld ms\n",
                        c.cases, timer.elapsed() / 1000.0, c.accepted, c.pages, c.refused, s.crashes, s.hangs, c.broken,
                        c.slowestMs);
        else
            std::printf("transmission: %lld cases in %.1f s; %lld valid, %lld with problems (%lld in all), %lld "
                        "unreadable; %d crashes, %d hangs, %lld rules broken; slowest case %lld ms\n",
                        c.cases, timer.elapsed() / 1000.0, c.accepted, c.refused, c.problems, c.unreadable, s.crashes,
                        s.hangs, c.broken, c.slowestMs);
        for (const QString& f : s.findings)
            std::printf("  %s\n", qPrintable(f));
        // A crash, a hang, a broken rule or any finding, such as a child that did not start, makes
        // the exit code 1.
        clean = clean && s.crashes == 0 && s.hangs == 0 && c.broken == 0 && s.findings.isEmpty();
    }
    std::fflush(stdout);
    return clean ? 0 : 1;
}
