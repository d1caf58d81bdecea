#include "Arduino.h"

#include "runtime.h"

EspClass ESP;

void EspClass::restart()
{
    hb::restart();
}

void esp_restart()
{
    hb::restart();
}

uint32_t esp_random()
{
    return hb::random32();
}

namespace {

uint8_t adcBits = 12;

bool seeded = false;
uint64_t seedState = 0;

uint32_t nextRandom()
{
    if (!seeded)
        return hb::random32();
    // xorshift64*, reproducible after randomSeed()
    seedState ^= seedState >> 12;
    seedState ^= seedState << 25;
    seedState ^= seedState >> 27;
    return uint32_t((seedState * 2685821657736338717ULL) >> 32);
}

void callPlain(void *arg)
{
    reinterpret_cast<void (*)()>(arg)();
}

hb::Edge edgeOf(int mode)
{
    switch (mode) {
    case RISING: return hb::Edge::Rising;
    case FALLING: return hb::Edge::Falling;
    default: return hb::Edge::Change;
    }
}

} // namespace

void pinMode(uint8_t pin, uint8_t mode)
{
    hb::PinMode m = hb::PinMode::Input;
    if ((mode & OUTPUT) == OUTPUT)
        m = hb::PinMode::Output;
    else if (mode & PULLUP)
        m = hb::PinMode::InputPullUp;
    else if (mode & PULLDOWN)
        m = hb::PinMode::InputPullDown;
    hb::pinMode(pin, m);
}

void digitalWrite(uint8_t pin, uint8_t value)
{
    hb::digitalWrite(pin, value != LOW);
}

int digitalRead(uint8_t pin)
{
    return hb::digitalRead(pin) ? HIGH : LOW;
}

uint32_t analogReadMilliVolts(uint8_t pin)
{
    const int mv = hb::analogReadMilliVolts(pin);
    return uint32_t(mv < 0 ? 0 : (mv > 3300 ? 3300 : mv));
}

uint16_t analogRead(uint8_t pin)
{
    const uint32_t raw = (analogReadMilliVolts(pin) * 4095u + 1650u) / 3300u;
    if (adcBits == 12)
        return uint16_t(raw);
    if (adcBits > 12)
        return uint16_t(raw << (adcBits - 12));
    return uint16_t(raw >> (12 - adcBits));
}

void analogReadResolution(uint8_t bits)
{
    adcBits = bits < 1 ? 1 : (bits > 16 ? 16 : bits);
}

void analogSetAttenuation(adc_attenuation_t) {}
void analogSetPinAttenuation(uint8_t, adc_attenuation_t) {}

unsigned long millis()
{
    return static_cast<unsigned long>(hb::micros() / 1000u);
}

unsigned long micros()
{
    return static_cast<unsigned long>(hb::micros());
}

void delay(uint32_t ms)
{
    hb::delayTicks(ms);
}

void delayMicroseconds(uint32_t us)
{
    hb::delayMicroseconds(us);
}

void yield()
{
    hb::yield();
}

void attachInterrupt(uint8_t pin, void (*handler)(void), int mode)
{
    if (!handler)
        return;
    hb::attachInterrupt(pin, callPlain, reinterpret_cast<void *>(handler), edgeOf(mode));
}

void attachInterruptArg(uint8_t pin, void (*handler)(void *), void *arg, int mode)
{
    if (!handler)
        return;
    hb::attachInterrupt(pin, handler, arg, edgeOf(mode));
}

void detachInterrupt(uint8_t pin)
{
    hb::detachInterrupt(pin);
}

long map(long x, long in_min, long in_max, long out_min, long out_max)
{
    if (in_max == in_min)
        return out_min;
    return (x - in_min) * (out_max - out_min) / (in_max - in_min) + out_min;
}

long random(long howbig)
{
    if (howbig <= 0)
        return 0;
    return long(nextRandom() % uint32_t(howbig));
}

long random(long howsmall, long howbig)
{
    if (howsmall >= howbig)
        return howsmall;
    return howsmall + random(howbig - howsmall);
}

void randomSeed(unsigned long seed)
{
    if (seed == 0)
        return;
    seeded = true;
    seedState = seed * 0x9E3779B97F4A7C15ULL | 1u;
}
