// Measures the check of a whole filing (VerificaDenuncia) side by side with the generation of
// the filing's transmission file (CreaFileTrasmissione) on the same archive: the check must take
// at most twice the generation. Runs alternate, and the best of each is kept (the machine is
// shared).
//
//     bench_verifica [--requests N] [--persons M] [--runs R]

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/Tdm.h"
#include "interaction/Interaction.h"
#include "transmission/TransmissionFile.h"
#include "transmission/VerificaDenuncia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace zol;
using zol::bench::BenchInteraction;

namespace {

// CPU time of the whole process across all its threads, in milliseconds, with nanoseconds
// truncated: 2 s plus 999,999,999 ns gives 2999.
qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int requests = 10000;
    int persons = 0;
    int runs = 5;
    const QStringList args = app.arguments();
    // Flags are read together with the argument after them. A flag given last, with no value, is
    // ignored, as is any unknown word. --runs is raised to at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--requests"))
            requests = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--persons"))
            persons = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
    }

    QTemporaryDir dir;
    QString error;
    if (!dir.isValid() || !Installer::createProgramFolder(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::SyntheticArchiveOptions options;
    options.requests = requests;
    options.extraPersons = persons;
    bench::SyntheticArchive archive;
    if (!bench::fillSyntheticArchive(dir.path(), options, &archive, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Persons beyond the requested extras are counted as applicants and beneficiaries: 4,500
    // persons with 500 extras report 4,000.
    std::printf("archive: %d requests, %d persons in the registry (%d applicants and beneficiaries)\n",
                archive.requests, archive.persons + archive.companies, archive.persons - persons);

    BenchInteraction ui;
    InteractionGuard guard(&ui);
    Tdm dm(dir.path());
    dm.DataModuleCreate();
    dm.EnteSettings = bench::syntheticEnte();
    // Places DENUNCE on the synthetic filing and RICHIESTE on its first row before the runs;
    // CreaFileTrasmissione receives only dm.
    if (!dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), archive.idDenuncia)) {
        std::fprintf(stderr, "filing not found: %s\n", qPrintable(dm.startError()));
        return 1;
    }
    dm.ttRICHIESTE.first();

    qint64 generateMs = -1, generateCpu = -1, checkMs = -1, checkCpu = -1;
    // -1 means no run measured yet; after that the minimum is kept, so runs of 120, 95 and 110 ms
    // leave 95.
    const auto best = [](qint64& slot, qint64 ms) { slot = slot < 0 ? ms : qMin(slot, ms); };
    QElapsedTimer timer;
    int problems = -1;
    QStringList sample;
    // Generation and check alternate within each run so that both meet similar load on the
    // machine, and the best of each is taken independently.
    for (int run = 0; run < runs; ++run) {
        qint64 cpu = cpuMs();
        timer.restart();
        const TransmissionResult result = CreaFileTrasmissione(dm);
        best(generateMs, timer.elapsed());
        best(generateCpu, cpuMs() - cpu);
        // The result is checked after the times are taken, so a failure does not change the
        // timing.
        if (!result.written) {
            std::fprintf(stderr, "generation failed: %s\n", qPrintable(ui.messages.join(QLatin1String(" | "))));
            return 1;
        }

        cpu = cpuMs();
        timer.restart();
        const FilingCheck check = VerificaDenuncia(dm, archive.idDenuncia);
        best(checkMs, timer.elapsed());
        best(checkCpu, cpuMs() - cpu);
        if (!check.done) {
            std::fprintf(stderr, "check failed: %s\n", qPrintable(check.error));
            return 1;
        }
        // The problem count and at most three sample lines are rewritten on each run, so the ones
        // printed come from the last run.
        problems = int(check.problems.size());
        sample.clear();
        for (int i = 0; i < check.problems.size() && i < 3; ++i)
            sample << check.problems.at(i).line();
    }

    std::printf("CreaFileTrasmissione: %lld ms, %lld ms of CPU (best of %d)\n", qlonglong(generateMs),
                qlonglong(generateCpu), runs);
    std::printf("VerificaDenuncia:     %lld ms, %lld ms of CPU (best of %d); %d problems listed\n", qlonglong(checkMs),
                qlonglong(checkCpu), runs, problems);
    for (const QString& line : sample)
        std::printf("  %s\n", qPrintable(line));
    // When generation measured 0 ms the ratio is 0, which counts as met. As an example, 40 ms of
    // generation against 70 ms of check gives 1.75, which is met. Only the wall-clock ratio
    // decides the outcome; the CPU ratio is just printed.
    const double ratio = generateMs > 0 ? double(checkMs) / double(generateMs) : 0;
    const double cpuRatio = generateCpu > 0 ? double(checkCpu) / double(generateCpu) : 0;
    std::printf("check / generation: %.2fx wall clock, %.2fx CPU (target: at most 2x): %s\n", ratio, cpuRatio,
                ratio <= 2.0 ? "met" : "NOT met");
    // Exit code 3 marks a missed target, apart from 1 for a failed setup or run.
    return ratio <= 2.0 ? 0 : 3;
}
