// Lays out a program folder and kills itself, as a power cut or "kill -9" would stop it, when
// the installer reaches the given step (counting from 1). With step 0 it runs to the end and
// prints its steps, one per line. Used by the installer test.
#include "archive/Installer.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int killAt = std::atoi(argv[2]);
    int steps = 0;
    QStringList names;
    QString error;
    const bool ok =
        zol::Installer::createProgramFolder(QString::fromLocal8Bit(argv[1]), &error, [&](const QString& step) {
            names << step;
            if (++steps != killAt)
                return;
            std::printf("%s\n", qPrintable(step));
            std::fflush(stdout);
#ifdef Q_OS_WIN
            TerminateProcess(GetCurrentProcess(), 9);
#else
            std::raise(SIGKILL);
#endif
        });
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (const QString& name : names)
        std::printf("%s\n", qPrintable(name));
    return 0;
}
