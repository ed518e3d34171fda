// The server archive beside the embedded one, on the same data: a synthetic archive (one filing
// of 10,000 requests, the applicants' registry grown to 100,000) is made once, imported into a
// new database on a PostgreSQL cluster as "zolctl server importa" does, and three operations are
// timed on both engines, taking turns run by run so that the machine's load weighs on both alike:
//   - the filing window opening on the filing, until its first rows are painted;
//   - the transmission file of the filing (CreaFileTrasmissione, codice fiscale check included);
//   - the applicants window opening, until its first rows are painted.
// For each: the embedded figure, the server figure (the median of the runs, wall time: the
// server's own work is in another process) and their ratio, with the machine's load.
//
//   bench_serverside [--cluster DIR] [--requests N] [--applicants M] [--runs R]
//
// --cluster names the folder of a running cluster made by tests/server/pgcluster.sh (roles
// zoladmin and zol); without it a throwaway cluster is started with that script and removed at
// the end.

#include "BenchSupport.h"
#include "SyntheticArchive.h"

#include "app/forms/WindowCalls.h"
#include "archive/Installer.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/ServerTransfer.h"
#include "archive/Tdm.h"
#include "filings/forms/TdlgDenunce.h"
#include "forms/DataGrid.h"
#include "interaction/Interaction.h"
#include "registries/forms/RegistryListWindow.h"
#include "transmission/TransmissionFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace zol;
using namespace zol::bench;

namespace {

QString machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("sconosciuto");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// One timed run: wall and processor milliseconds.
struct Run
{
    double wall = 0;
    double cpu = 0;
};

template <class F> Run timed(F f)
{
    QElapsedTimer w;
    const double c = cpuMs();
    w.start();
    f();
    return {w.nsecsElapsed() / 1e6, cpuMs() - c};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The runs of one operation on both engines.
struct Measure
{
    const char* what;
    std::vector<double> wall[2], cpu[2];
    void add(int engine, const Run& r)
    {
        wall[engine].push_back(r.wall);
        cpu[engine].push_back(r.cpu);
    }
    double ratio() const
    {
        const double e = median(wall[0]);
        return e > 0 ? median(wall[1]) / e : 0;
    }
    void print() const
    {
        std::printf("%-46s incorporato %8.1f ms (processore %7.1f)   server %8.1f ms (processore %7.1f)   "
                    "rapporto %.2fx\n",
                    what, median(wall[0]), median(cpu[0]), median(wall[1]), median(cpu[1]), ratio());
    }
};

// One engine's side: its program folder and its data module.
struct Side
{
    const char* name;
    QString folder;
    std::unique_ptr<Tdm> dm;
};

// Tells why the benchmark stops; the exit status.
int fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

// A throwaway cluster of the tests' script, stopped and removed when this goes.
class Cluster
{
public:
    ~Cluster()
    {
        if (!m_info.isEmpty())
            QProcess::execute(QStringLiteral(ZOL_PGCLUSTER_SCRIPT), {QStringLiteral("stop"), m_info});
    }
    bool start(const QString& info)
    {
        if (QProcess::execute(QStringLiteral(ZOL_PGCLUSTER_SCRIPT), {QStringLiteral("start"), info}) != 0)
            return false;
        m_info = info;
        QFile f(info);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        m_folder = QString::fromUtf8(f.readAll()).trimmed();
        return !m_folder.isEmpty();
    }
    QString folder() const { return m_folder; }

private:
    QString m_info;
    QString m_folder;
};

ServerParams paramsOn(const QString& cluster, const QString& database, const QString& user)
{
    ServerParams p;
    p.set(QStringLiteral("host"), cluster);
    p.set(QStringLiteral("port"), QStringLiteral("5432"));
    p.set(QStringLiteral("dbname"), database);
    p.set(QStringLiteral("user"), user);
    p.set(QStringLiteral("sslmode"), QStringLiteral("disable"));
    if (user == QLatin1String("zol"))
        p.set(QStringLiteral("password"), QStringLiteral("segreta"));
    return p;
}

bool admin(const QString& cluster, const QString& sql)
{
    ServerConnection c;
    if (!c.open(paramsOn(cluster, QStringLiteral("postgres"), QStringLiteral("zoladmin"))) || !c.exec(sql))
        return fail(c.errorText()) == 0;
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zol::connectWindowCalls();
    QString clusterFolder;
    int requests = 10000;
    int applicants = 100000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--cluster"))
            clusterFolder = args.at(i + 1);
        else if (a == QLatin1String("--requests"))
            requests = args.at(i + 1).toInt();
        else if (a == QLatin1String("--applicants"))
            applicants = args.at(i + 1).toInt();
        else if (a == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
    }
    BenchInteraction user;
    InteractionGuard guard(&user);
    std::printf("carico della macchina all'inizio (1, 5, 15 min): %s\n", qPrintable(machineLoad()));

    QTemporaryDir dir;
    Cluster cluster;
    if (clusterFolder.isEmpty()) {
        if (!cluster.start(dir.filePath(QStringLiteral("cluster.info"))))
            return fail(QStringLiteral("Impossibile avviare il cluster PostgreSQL di prova"));
        clusterFolder = cluster.folder();
    }

    // The embedded archive, made once.
    Side sides[2] = {{"incorporato", dir.filePath(QStringLiteral("incorporato")), nullptr},
                     {"server", dir.filePath(QStringLiteral("server")), nullptr}};
    QString error;
    for (const Side& s : sides)
        if (!Installer::createProgramFolder(s.folder, &error))
            return fail(error);
    QElapsedTimer timer;
    timer.start();
    bench::SyntheticArchiveOptions o;
    o.requests = requests;
    bench::SyntheticArchive made;
    if (!bench::fillSyntheticArchive(sides[0].folder, o, &made, &error))
        return fail(error);
    // The registry grown to the number of applicants asked, in a second (empty) filing.
    bench::SyntheticArchiveOptions more;
    more.requests = 0;
    more.progressivo = 2;
    more.seed = 2;
    more.extraPersons = qMax(0, applicants - made.persons - made.companies);
    bench::SyntheticArchive other;
    if (!bench::fillSyntheticArchive(sides[0].folder, more, &other, &error))
        return fail(error);
    std::printf("archivio sintetico: %d richieste in una denuncia, %d richiedenti (%lld ms)\n", made.requests,
                made.persons + made.companies + other.persons, timer.elapsed());

    // The same archive on the server, in a new database.
    const QString database = QStringLiteral("banco_%1").arg(QCoreApplication::applicationPid());
    admin(clusterFolder, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    if (!admin(clusterFolder, QStringLiteral("CREATE DATABASE %1 OWNER zol").arg(database)))
        return 1;
    const ServerParams params = paramsOn(clusterFolder, database, QStringLiteral("zol"));
    int status = 0;
    {
        ServerConnection c;
        if (!c.open(params))
            return fail(c.errorText());
        timer.restart();
        if (!ServerSchema::initialise(c, &error))
            return fail(error);
        ServerTransfer transfer(c);
        if (!transfer.importArchive(sides[0].folder + QStringLiteral("/dati/")))
            return fail(transfer.errorString());
        std::printf("importato nel server (%s) in %lld ms\n", qPrintable(database), timer.elapsed());
    }

    for (int i = 0; i < 2; ++i) {
        Side& s = sides[i];
        s.dm = std::make_unique<Tdm>(s.folder);
        if (i == 1)
            s.dm->useServer(params);
        s.dm->DataModuleCreate();
        if (!s.dm->startError().isEmpty())
            return fail(s.dm->startError());
        s.dm->EnteSettings = bench::syntheticEnte();
    }

    Measure filingWindow{"finestra della denuncia", {}, {}};
    Measure transmission{"file di trasmissione della denuncia", {}, {}};
    Measure applicantsWindow{"finestra dei richiedenti", {}, {}};
    int filingRows[2] = {0, 0};
    int applicantRows[2] = {0, 0};
    QString files[2];
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < 2; ++i) {
            Tdm& dm = *sides[i].dm;
            // The filing window, from another filing being current.
            dm.ttDENUNCE.refresh();
            dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), other.idDenuncia);
            filingWindow.add(i, timed([&] {
                dm.ttDENUNCE.locate(QStringLiteral("ID_DENUNCIA"), made.idDenuncia);
                TdlgDenunce window(dm);
                window.show();
                if (QTest::qWaitForWindowExposed(&window))
                    window.grab();
                filingRows[i] = dm.ttRICHIESTE.rowCount();
                window.close();
            }));
            dm.ttRICHIESTE.first();
            transmission.add(i, timed([&] {
                const TransmissionResult r = CreaFileTrasmissione(dm);
                files[i] = r.written ? r.path : QString();
            }));
            applicantsWindow.add(i, timed([&] {
                TfrmRichPers window(dm);
                window.resize(1000, 700);
                window.show();
                if (QTest::qWaitForWindowExposed(&window))
                    window.grab();
                applicantRows[i] = window.grid->model()->rowCount();
                window.close();
            }));
        }
    }
    std::printf("righe mostrate: denuncia %d / %d, richiedenti %d / %d; esecuzioni per motore: %d (mediana)\n",
                filingRows[0], filingRows[1], applicantRows[0], applicantRows[1], runs);
    const QByteArray embeddedFile = readAll(files[0]);
    const bool same = !embeddedFile.isEmpty() && embeddedFile == readAll(files[1]);
    std::printf("file di trasmissione: %lld byte, identici sui due motori: %s\n", qlonglong(embeddedFile.size()),
                same ? "sì" : "NO");
    if (!same) {
        status = 1;
        std::printf("  messaggi: %s\n", qPrintable(user.messages.join(QStringLiteral(" | "))));
    }
    for (const Measure* m : {&filingWindow, &transmission, &applicantsWindow}) {
        m->print();
        if (m->ratio() > 2.0)
            status = 1;
    }
    std::printf("carico della macchina alla fine (1, 5, 15 min): %s\n", qPrintable(machineLoad()));

    for (Side& s : sides) {
        s.dm->DataModuleDestroy();
        s.dm.reset();
    }
    admin(clusterFolder, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    return status;
}
