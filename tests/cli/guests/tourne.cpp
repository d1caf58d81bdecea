// A firmware whose loop() spins without ever calling into the core.

#include "runtime.h"

#include <cstring>

void setup()
{
    const char texte[] = "tourne\n";
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(texte), std::strlen(texte));
    hb::delayTicks(50);
}

void loop()
{
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
}
