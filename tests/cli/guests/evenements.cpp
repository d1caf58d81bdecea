// A firmware whose outputs change faster than the loop's stops: on 'P' on UART0, 50 pulses of
// 200 us on IO2; on 'T', prints "T", waits 5 ms and sets IO2 for 100 ms; on 'B', stays in
// loop() for good, still calling the core.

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
    default:
        hb::delayMicroseconds(1000);
        break;
    }
}
