// A firmware whose outputs change faster than the loop's stops: on 'P' on UART0, 50 pulses of
// 200 us on IO2; on 'T', prints "T", waits 5 ms and sets IO2 for 100 ms; on 'F', prints 1.2 MiB
// at 5 Mbit/s, then "apres le flot"; on 'B', stays in loop() for good, still calling the core;
// on 'G', prints "bloque" and never calls the core again.

#include "runtime.h"

#include <cstring>

namespace {

void dire(const char *texte)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(texte), std::strlen(texte));
}

} // namespace

void setup()
{
    hb::pinMode(2, hb::PinMode::Output);
    hb::digitalWrite(2, false);
    dire("pret\n");
}

void loop()
{
    switch (hb::uartRead(0)) {
    case 'P':
        for (int i = 0; i < 50; ++i) {
            hb::digitalWrite(2, true);
            hb::delayMicroseconds(200);
            hb::digitalWrite(2, false);
            hb::delayMicroseconds(200);
        }
        dire("fini\n");
        break;
    case 'T':
        dire("T\n");
        hb::delayTicks(5);
        hb::digitalWrite(2, true);
        hb::delayTicks(100);
        hb::digitalWrite(2, false);
        break;
    case 'B':
        dire("bloque\n");
        for (;;)
            hb::delayMicroseconds(1000);
    case 'F': {
        hb::uartSetBaud(0, 5000000);
        const char ligne[] = "0123456789012345678901234567890123456789012345678901234567890123\n";
        for (int i = 0; i < 20000; ++i)
            dire(ligne);
        dire("apres le flot\n");
        break;
    }
    case 'G':
        dire("bloque\n");
        for (volatile unsigned long n = 0;; n = n + 1) { }
    default:
        hb::delayMicroseconds(1000);
        break;
    }
}
