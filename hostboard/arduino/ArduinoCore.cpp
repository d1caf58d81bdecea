// SPDX-License-Identifier: LGPL-2.1-or-later
#include "Arduino.h"

#include <string>

#include "CoreScheduler.h"
#include "runtime.h"

EspClass ESP;

__attribute__((weak)) size_t getArduinoLoopTaskStackSize()
{
    return CONFIG_ARDUINO_LOOP_STACK_SIZE;
}

void EspClass::restart()
{
    esp_restart();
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

// GPIO interrupt handlers run as interrupts, so that the FreeRTOS calls they make
// know not to switch tasks.
struct PinHandler {
    void (*plain)() = nullptr;
    void (*withArg)(void *) = nullptr;
    void *arg = nullptr;
};
PinHandler pinHandlers[40];

void callPlain(void *arg)
{
    velorin::runAsIsr([](void *a) { reinterpret_cast<void (*)()>(a)(); }, arg);
}

void callHandler(void *slot)
{
    const PinHandler &h = *static_cast<PinHandler *>(slot);
    if (h.withArg)
        velorin::runAsIsr(h.withArg, h.arg);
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
    return static_cast<unsigned long>(velorin::nowNs() / 1000000);
}

unsigned long micros()
{
    return static_cast<unsigned long>(velorin::nowNs() / 1000);
}

void delay(uint32_t ms)
{
    velorin::coreDelayMs(ms);
}

void delayMicroseconds(uint32_t us)
{
    velorin::coreDelayUs(us);
}

void yield()
{
    velorin::coreYield();
}

void attachInterrupt(uint8_t pin, void (*handler)(void), int mode)
{
    if (!handler)
        return;
    hb::attachInterrupt(pin, callPlain, reinterpret_cast<void *>(handler), edgeOf(mode));
}

void attachInterruptArg(uint8_t pin, void (*handler)(void *), void *arg, int mode)
{
    if (!handler || pin >= 40)
        return;
    PinHandler &h = pinHandlers[pin];
    h.withArg = handler;
    h.arg = arg;
    hb::attachInterrupt(pin, callHandler, &h, edgeOf(mode));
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

void analogSetWidth(uint8_t bits)
{
    analogReadResolution(bits);
}

void analogSetClockDiv(uint8_t) {}
bool adcAttachPin(uint8_t pin)
{
    // The pins with an ADC channel (the core's 2.x answers false for the others).
    return pin == 0 || pin == 2 || pin == 4 || (pin >= 12 && pin <= 15) || (pin >= 25 && pin <= 27)
        || (pin >= 32 && pin <= 39);
}
void analogSetCycles(uint8_t) {}
void analogSetSamples(uint8_t) {}

char *dtostrf(double value, signed char width, unsigned char precision, char *buffer)
{
    std::sprintf(buffer, "%*.*f", int(width), int(precision), value);
    return buffer;
}

namespace {

// Waits while the pin reads `level`; false on timeout.
bool waitWhile(uint8_t pin, int level, uint64_t start, unsigned long timeoutUs)
{
    while (digitalRead(pin) == level) {
        if (hb::micros() - start >= timeoutUs)
            return false;
    }
    return true;
}

} // namespace

unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeoutUs)
{
    const int level = state ? HIGH : LOW;
    const uint64_t start = hb::micros();
    if (!waitWhile(pin, level, start, timeoutUs) || !waitWhile(pin, !level, start, timeoutUs))
        return 0;
    const uint64_t rise = hb::micros();
    if (!waitWhile(pin, level, start, timeoutUs))
        return 0;
    return static_cast<unsigned long>(hb::micros() - rise);
}

unsigned long pulseInLong(uint8_t pin, uint8_t state, unsigned long timeoutUs)
{
    return pulseIn(pin, state, timeoutUs);
}

uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder)
{
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
        digitalWrite(clockPin, HIGH);
        const int bitValue = digitalRead(dataPin);
        if (bitOrder == LSBFIRST)
            value |= uint8_t(bitValue << i);
        else
            value |= uint8_t(bitValue << (7 - i));
        digitalWrite(clockPin, LOW);
    }
    return value;
}

void shiftOut(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder, uint8_t value)
{
    for (int i = 0; i < 8; ++i) {
        const int shift = bitOrder == LSBFIRST ? i : 7 - i;
        digitalWrite(dataPin, (value >> shift) & 1);
        digitalWrite(clockPin, HIGH);
        digitalWrite(clockPin, LOW);
    }
}

void dacWrite(uint8_t pin, uint8_t value)
{
    if (pin != 25 && pin != 26)
        return;
    hb::gpioRouteSignal(pin, 256);
    hb::pinMode(pin, hb::PinMode::Output);
    hb::digitalWrite(pin, value >= 128);
}

void dacDisable(uint8_t pin)
{
    if (pin == 25 || pin == 26)
        hb::pinMode(pin, hb::PinMode::Input);
}

int log_printf(const char *format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return n;
    if (size_t(n) < sizeof small) {
        hb::uartWrite(0, reinterpret_cast<const uint8_t *>(small), size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(big.data()), size_t(n));
    return n;
}

const char *pathToFileName(const char *path)
{
    const char *name = path;
    for (const char *p = path; p && *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

const char *esp_err_to_name(esp_err_t code)
{
    switch (code) {
    case ESP_OK: return "ESP_OK";
    case ESP_FAIL: return "ESP_FAIL";
    case ESP_ERR_NO_MEM: return "ESP_ERR_NO_MEM";
    case ESP_ERR_INVALID_ARG: return "ESP_ERR_INVALID_ARG";
    case ESP_ERR_INVALID_STATE: return "ESP_ERR_INVALID_STATE";
    case ESP_ERR_NOT_FOUND: return "ESP_ERR_NOT_FOUND";
    case ESP_ERR_NOT_SUPPORTED: return "ESP_ERR_NOT_SUPPORTED";
    case ESP_ERR_TIMEOUT: return "ESP_ERR_TIMEOUT";
    default: return "UNKNOWN ERROR";
    }
}

void velorinErrorCheckFailed(esp_err_t code, const char *file, int line, const char *function, const char *expression)
{
    log_printf("ESP_ERROR_CHECK failed: esp_err_t 0x%x (%s) at 0x400d0000\r\nfile: \"%s\" line %d\r\nfunc: %s\r\n"
               "expression: %s\r\n",
               unsigned(code), esp_err_to_name(code), file, line, function, expression);
    std::abort();
}
