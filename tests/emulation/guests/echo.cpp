// A test firmware answering one-byte commands on UART0, to drive every path of the binding.

#include "runtime.h"

#include <cstdio>
#include <cstring>

namespace {

void say(const char *text)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
}

} // namespace

void setup()
{
    hb::pinMode(2, hb::PinMode::Output);
    hb::pinMode(14, hb::PinMode::Input);
    say("pret\n");
}

void loop()
{
    char reponse[64];
    switch (hb::uartRead(0)) {
    case 'H':
        hb::digitalWrite(2, true);
        break;
    case 'L':
        hb::digitalWrite(2, false);
        break;
    case 'P':
        std::snprintf(reponse, sizeof reponse, "io14=%d\n", hb::digitalRead(14) ? 1 : 0);
        say(reponse);
        break;
    case 'A':
        std::snprintf(reponse, sizeof reponse, "io25=%d\n", hb::analogReadMilliVolts(25));
        say(reponse);
        break;
    case 'I': {
        const int debut = hb::i2cStartWrite(0x3E);
        const int octet = hb::i2cWrite(0x41);
        hb::i2cStop();
        std::snprintf(reponse, sizeof reponse, "i2c=%d,%d\n", debut, octet);
        say(reponse);
        break;
    }
    case 'T':
        // Flat out: 20 001 levels on IO2, the last one high.
        for (int i = 0; i <= 20000; ++i)
            hb::digitalWrite(2, i % 2 == 0);
        say("fait\n");
        break;
    case 'B':
        hb::ledcSetTimerFrequency(5, 5000);
        hb::ledcSetChannelTimer(9, 1);
        hb::ledcSetChannelDuty(9, 25.0f);
        hb::gpioRouteSignal(26, 71 + 9);
        say("ledc\n");
        break;
    default:
        hb::delayMicroseconds(1000);
        break;
    }
}
