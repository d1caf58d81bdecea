// A test firmware for simulated time, driven by one-byte commands on UART0; idles in
// delayTicks(1) so that its clock only moves by what it does.

#include "runtime.h"

#include <cstdio>
#include <cstring>

namespace {

volatile long long edgeAt = -1;
bool toggling = false;
bool level = false;

void say(const char *text)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
}

void sayf(const char *format, long long a, long long b = 0)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    say(buffer);
}

uint64_t millis()
{
    return hb::micros() / 1000;
}

} // namespace

void setup()
{
    hb::pinMode(4, hb::PinMode::Output);
    hb::pinMode(14, hb::PinMode::Input);
    say("simtime ready\n");
}

void loop()
{
    if (toggling) {
        hb::delayTicks(1);
        level = !level;
        hb::digitalWrite(4, level);
        return;
    }
    if (edgeAt >= 0) {
        sayf("edge %lld level %lld\n", edgeAt, hb::digitalRead(14));
        edgeAt = -1;
    }
    switch (hb::uartRead(0)) {
    case 'T': toggling = true; break;
    case 'P': {
        // Polls millis() for 100 ms from a tick.
        hb::delayTicks(1);
        const long long start = (long long)hb::micros();
        const uint64_t t0 = millis();
        while (millis() - t0 < 100) {
        }
        sayf("poll %lld\n", (long long)hb::micros() - start);
        break;
    }
    case 'E':
        hb::attachInterrupt(14, [](void *) { edgeAt = (long long)hb::micros(); }, nullptr, hb::Edge::Rising);
        say("armed\n");
        break;
    case 'U': {
        static const uint8_t block[100] = {'x'};
        const long long start = (long long)hb::micros();
        for (int i = 0; i < 20; ++i)
            hb::uartWrite(0, block, sizeof block);
        sayf("flood %lld %lld\n", start, (long long)hb::micros());
        break;
    }
    case 'W': {
        const long long t0 = (long long)hb::micros();
        hb::delayMicroseconds(250);
        hb::delayMicroseconds(0);
        sayf("waited %lld\n", (long long)hb::micros() - t0);
        break;
    }
    case 'M': sayf("micros %lld random %lld\n", (long long)hb::micros(), hb::random32()); break;
    case 'F':
        // More events than the ring holds, within one grant.
        for (int i = 0; i < 200000; ++i)
            hb::digitalWrite(4, (i & 1) == 0);
        say("toggled\n");
        break;
    case 'I': {
        const int ack = hb::i2cStartWrite(0x3E);
        const int ackByte = hb::i2cWrite(0x41);
        hb::i2cStop();
        sayf("i2c %lld %lld\n", ack, ackByte);
        break;
    }
    case 'S': *static_cast<volatile int *>(nullptr) = 1; break;
    case 'L':
        for (volatile unsigned long i = 0;; ++i) {
        }
    default: hb::delayTicks(1); break;
    }
}
