// Flash image built from a firmware file of any size, with or without its companion files.
#include "esp32backend.h"
#include "fuzzutil.h"

#include <QCoreApplication>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::prepareEnvironnement();
    new QCoreApplication(*argc, *argv);
    return 0;
}

// Byte 0 picks the firmware's name, its padding and which companions exist; bytes 1..3 their
// sizes in KiB (bootloader, partitions, OTA data); the rest is the firmware.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 5 * 1024 * 1024)
        return 0;
    const quint8 choix = data[0];
    const QByteArray corps(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    static const char *const noms[] = { "firmware.bin", "firmware.factory.bin", "image.BIN", "x.Factory.Bin" };
    static const char *const compagnons[] = { "bootloader.bin", "partitions.bin", "boot_app0.bin" };
    for (int k = 0; k < 3; ++k) {
        const QString chemin = fuzz::dossier() + QLatin1Char('/') + QLatin1String(compagnons[k]);
        if (choix & (4 << k))
            fuzz::ecrit(QLatin1String(compagnons[k]), QByteArray(qsizetype(data[1 + k]) * 1024 + data[1 + k], 'c'));
        else
            QFile::remove(chemin);
    }
    QByteArray firmware = corps;
    // Sometimes padded to a full image size, or just past one.
    if (choix & 0x20)
        firmware.append(QByteArray(2 * 1024 * 1024 - firmware.size() % (2 * 1024 * 1024), '\xff'));
    if (choix & 0x40)
        firmware.append('\0');
    const QString chemin = fuzz::ecrit(QLatin1String(noms[choix & 3]), firmware);

    Esp32Backend backend;
    QByteArray image;
    const bool ok = backend.buildFlashImage(chemin, image);
    if (ok && image.isEmpty())
        __builtin_trap();
    QFile::remove(chemin);
    return 0;
}
