// Toggles GPIO 2 as fast as it can.
#include "runtime.h"

void setup()
{
    hb::pinMode(2, hb::PinMode::Output);
}

void loop()
{
    for (int i = 0; i < 1000; ++i)
        hb::digitalWrite(2, (i & 1) != 0);
}
