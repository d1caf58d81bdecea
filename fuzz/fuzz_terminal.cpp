// The serial terminal's received byte stream, in both display modes.
#include "fenetreterminal.h"

#include "fuzzutil.h"

#include <QApplication>
#include <QComboBox>

// The font configuration cache is kept by the process until exit, on purpose.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::prepareEnvironnement();
    new QApplication(*argc, *argv);
    return 0;
}

namespace {

void recoit(FenetreTerminal &t, int uart, char c)
{
    QMetaObject::invokeMethod(&t, "octetRecu", Qt::DirectConnection, Q_ARG(int, uart), Q_ARG(char, c));
}

void vide(FenetreTerminal &t)
{
    QMetaObject::invokeMethod(&t, "viderRecu", Qt::DirectConnection);
}

} // namespace

// First byte: display mode and chunking; then the stream, where 0xFF 0x00 flushes, 0xFF 0x01
// switches the display mode, 0xFF 0x02 clears, 0xFF 0x03 n c is a flood of n KiB of c, any other
// 0xFF x is x on UART 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FenetreTerminal t(nullptr);
    auto *affichage = t.findChild<QComboBox *>(QStringLiteral("affichage"));
    affichage->setCurrentIndex(data[0] & 1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] != 0xFF || i + 1 == size) {
            recoit(t, 0, char(data[i]));
            continue;
        }
        const quint8 ordre = data[++i];
        if (ordre == 0) {
            vide(t);
        } else if (ordre == 1) {
            affichage->setCurrentIndex(1 - affichage->currentIndex());
        } else if (ordre == 2) {
            QMetaObject::invokeMethod(&t, "effacer", Qt::DirectConnection);
        } else if (ordre == 3 && i + 2 < size) {
            const int n = (data[i + 1] % 80) * 1024;
            const char c = char(data[i + 2]);
            i += 2;
            for (int k = 0; k < n; ++k)
                recoit(t, 0, c);
        } else {
            recoit(t, 1, char(ordre));
        }
    }
    // A flood is shown a slice per flush.
    for (int k = 0; k < 4; ++k)
        vide(t);
    return 0;
}
