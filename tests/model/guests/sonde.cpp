// A test firmware mirroring the board's inputs on its outputs: LED2 (IO2) follows
// BP1 (IO14), LED1 (IO4) follows BP2 (IO12); commands on UART0 report the
// potentiometer, switch LED1 to a 5 Hz LEDC output and back, or crash the firmware.

#include "runtime.h"

#include <cstdio>
#include <cstring>

namespace {

bool ledcActif = false;

void dire(const char *texte)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(texte), std::strlen(texte));
}

} // namespace

void setup()
{
    hb::pinMode(2, hb::PinMode::Output);
    hb::pinMode(4, hb::PinMode::Output);
    hb::pinMode(14, hb::PinMode::Input);
    hb::pinMode(12, hb::PinMode::Input);
    dire("pret\n");
}

void loop()
{
    hb::digitalWrite(2, hb::digitalRead(14));
    if (!ledcActif)
        hb::digitalWrite(4, hb::digitalRead(12));
    char reponse[64];
    switch (hb::uartRead(0)) {
    case 'A':
        std::snprintf(reponse, sizeof reponse, "pot=%d\n", hb::analogReadMilliVolts(25));
        dire(reponse);
        break;
    case 'B':
        hb::ledcSetTimerFrequency(0, 5);
        hb::ledcSetChannelTimer(0, 0);
        hb::ledcSetChannelDuty(0, 50.0f);
        hb::gpioRouteSignal(4, 71);
        ledcActif = true;
        dire("ledc\n");
        break;
    case 'C':
        hb::gpioRouteSignal(4, 256);
        ledcActif = false;
        dire("gpio\n");
        break;
    case 'P':
        dire("plante\n");
        *static_cast<volatile int *>(nullptr) = 1;
        break;
    default:
        hb::delayMicroseconds(1000);
        break;
    }
}
