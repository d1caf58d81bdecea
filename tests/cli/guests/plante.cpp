// A firmware that crashes 100 ms after boot.

#include "runtime.h"

#include <cstring>

void setup()
{
    const char texte[] = "plante bientot\n";
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(texte), std::strlen(texte));
}

void loop()
{
    hb::delayTicks(100);
    volatile int *nulle = nullptr;
    *nulle = 1;
}
