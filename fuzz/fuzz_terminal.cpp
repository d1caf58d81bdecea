// The serial terminal's received byte stream, in both display modes.
#include "fenetreterminal.h"

#include "fuzzutil.h"

#include <QApplication>
#include <QComboBox>
#include <QMetaMethod>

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

// One terminal for the whole run, cleared before each input: building the widgets per
// input cost a hundred times more than the input itself.
struct Terminal
{
    FenetreTerminal fenetre { nullptr };
    QComboBox *affichage = fenetre.findChild<QComboBox *>(QStringLiteral("affichage"));
    QMetaMethod octet = methode("octetRecu(int,char)");
    QMetaMethod vider = methode("viderRecu()");
    QMetaMethod effacer = methode("effacer()");

    QMetaMethod methode(const char *signature) const
    {
        const QMetaObject *mo = fenetre.metaObject();
        return mo->method(mo->indexOfMethod(signature));
    }
    void recoit(int uart, char c) { octet.invoke(&fenetre, Qt::DirectConnection, Q_ARG(int, uart), Q_ARG(char, c)); }
    void vide() { vider.invoke(&fenetre, Qt::DirectConnection); }
};

Terminal &terminal()
{
    static Terminal *const t = new Terminal;
    return *t;
}

} // namespace

// First byte: display mode and chunking; then the stream, where 0xFF 0x00 flushes, 0xFF 0x01
// switches the display mode, 0xFF 0x02 clears, 0xFF 0x03 n c is a flood of n KiB of c, any other
// 0xFF x is x on UART 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Terminal &t = terminal();
    t.vide();
    t.effacer.invoke(&t.fenetre, Qt::DirectConnection);
    t.affichage->setCurrentIndex(data[0] & 1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] != 0xFF || i + 1 == size) {
            t.recoit(0, char(data[i]));
            continue;
        }
        const quint8 ordre = data[++i];
        if (ordre == 0) {
            t.vide();
        } else if (ordre == 1) {
            t.affichage->setCurrentIndex(1 - t.affichage->currentIndex());
        } else if (ordre == 2) {
            t.effacer.invoke(&t.fenetre, Qt::DirectConnection);
        } else if (ordre == 3 && i + 2 < size) {
            const int n = (data[i + 1] % 80) * 1024;
            const char c = char(data[i + 2]);
            i += 2;
            for (int k = 0; k < n; ++k)
                t.recoit(0, c);
        } else {
            t.recoit(1, char(ordre));
        }
    }
    // A flood is shown a slice per flush.
    for (int k = 0; k < 4; ++k)
        t.vide();
    return 0;
}
