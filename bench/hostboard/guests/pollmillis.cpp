// Polls millis() for 10 ms, then toggles GPIO 4, forever.
#include "runtime.h"

namespace {
bool level = false;
}

void setup()
{
    hb::pinMode(4, hb::PinMode::Output);
}

void loop()
{
    const uint64_t t0 = hb::micros() / 1000;
    while (hb::micros() / 1000 - t0 < 10) {
    }
    level = !level;
    hb::digitalWrite(4, level);
}
