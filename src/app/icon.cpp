// Draws the program's icon into a PNG file, at build time, for the desktop launcher:
//   zol_icon zol.png 256

#include "app/forms/Pictures.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "uso: zol_icon icona.png lato\n");
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    if (size <= 0 || !zol::pictures::emblem(size).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "impossibile scrivere %s\n", argv[1]);
        return 1;
    }
    return 0;
}
