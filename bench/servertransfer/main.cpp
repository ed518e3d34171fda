// Moving a large archive to the server and back, as zolctl server importa / esporta do: a
// synthetic archive of many requests (50,000 by default) is imported into the empty database
// named by DSN (laid out first, as "server init" does), then exported into a new program folder.
// Prints the time of each phase and the rows per second.
//   bench_servertransfer DSN [requests]
// DSN names an empty database owned by the connecting role, for example
//   "host=/tmp/zolpg.XXXXXX dbname=banco user=zol password=segreta"

#include "SyntheticArchive.h"

#include "archive/Installer.h"
#include "archive/ServerConnection.h"
#include "archive/ServerSchema.h"
#include "archive/ServerTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zol;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "uso: bench_servertransfer DSN [richieste]\n");
        return 2;
    }
    const int requests = args.size() > 1 ? args.at(1).toInt() : 50000;

    QTemporaryDir dir;
    QString error;
    const QString source = dir.filePath(QStringLiteral("origine"));
    if (!Installer::createProgramFolder(source, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::SyntheticArchiveOptions options;
    options.requests = requests;
    bench::SyntheticArchive made;
    if (!bench::fillSyntheticArchive(source, options, &made, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    ServerParams params;
    ServerConnection connection;
    if (!ServerParams::fromDsn(args.first(), &params, &error) || !connection.open(params)) {
        std::fprintf(stderr, "%s%s\n", qPrintable(error), qPrintable(connection.errorText()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!ServerSchema::initialise(connection, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 initMs = timer.restart();

    ServerTransfer transfer(connection);
    if (!transfer.importArchive(source + QStringLiteral("/dati/"))) {
        std::fprintf(stderr, "%s\n", qPrintable(transfer.errorString()));
        return 1;
    }
    const qint64 importMs = timer.restart();
    qint64 rows = 0;
    for (const auto& c : transfer.counts()) {
        std::printf("  %-16s %8d righe\n", qPrintable(c.first), c.second);
        rows += c.second;
    }

    if (!transfer.exportArchive(dir.filePath(QStringLiteral("esportato")))) {
        std::fprintf(stderr, "%s\n", qPrintable(transfer.errorString()));
        return 1;
    }
    const qint64 exportMs = timer.elapsed();
    const auto perSecond = [rows](qint64 ms) { return ms > 0 ? rows * 1000 / ms : rows; };
    std::printf("richieste: %d, righe in tutto: %lld\n", made.requests, rows);
    std::printf("server init: %lld ms\n", initMs);
    std::printf("importazione (controllo, copia, confronto): %lld ms, %lld righe/s\n", importMs, perSecond(importMs));
    std::printf("esportazione (copia, confronto): %lld ms, %lld righe/s\n", exportMs, perSecond(exportMs));
    return 0;
}
