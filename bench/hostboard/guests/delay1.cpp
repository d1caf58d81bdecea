// The classic delay(1) loop; each iteration toggles GPIO 4 so that it can be counted.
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
    hb::delayTicks(1);
    level = !level;
    hb::digitalWrite(4, level);
}
