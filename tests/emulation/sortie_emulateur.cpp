// Starts the emulator on a firmware, prints the flash file's path, and once the machine is ready
// ends the process with exit(1) while the emulator runs, as the GUI library does when the display
// goes away:  sortie_emulateur LIBRARY FIRMWARE
#include "esp32backend.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    auto *backend = new Esp32Backend;
    if (!backend->loadLibrary(QString::fromLocal8Bit(argv[1])) || !backend->loadFirmware(QString::fromLocal8Bit(argv[2])))
        return 3;
    std::printf("%s\n", qPrintable(Esp32Backend::cheminFlashTemporaire()));
    std::fflush(stdout);
    QObject::connect(backend, &Esp32Backend::machineReady, [] {
        QTimer::singleShot(100, [] { std::exit(1); });
    });
    backend->start();
    return app.exec();
}
