#include "fakeruntime.h"

#include "runtime.h"

#include <cstdint>
#include <cstdlib>

namespace fake {

Board &board()
{
    static Board b;
    return b;
}

void reset()
{
    board() = Board();
}

} // namespace fake

namespace {
int bytesInTransfer = 0;
}

namespace hb {

void pinMode(int, PinMode) {}
void digitalWrite(int, bool) {}
bool digitalRead(int) { return false; }
int analogReadMilliVolts(int) { return 0; }
void attachInterrupt(int, Isr, void *, Edge) {}
void detachInterrupt(int) {}

namespace {
CoreHook pollHook = nullptr;
bool inHook = false;

// As the runtime does: the core's poll hook runs at the start of a call, never nested.
void poll()
{
    if (pollHook && !inHook) {
        inHook = true;
        pollHook();
        inHook = false;
    }
}
} // namespace

uint64_t micros()
{
    poll();
    return fake::board().now;
}
void delayMicroseconds(uint64_t us) { fake::board().now += us; }
void delayTicks(uint32_t ms) { fake::board().now += uint64_t(ms) * 1000u; }
void yield() { fake::board().now += 1; }

void uartSetBaud(int, uint32_t) { }
void uartWrite(int uart, const uint8_t *data, size_t size)
{
    fake::board().uartOut[uart].append(reinterpret_cast<const char *>(data), size);
}

void uartFlush(int) { }
void consoleWrite(const char *text, size_t size) { fake::board().uartOut[0].append(text, size); }
int uartAvailable(int uart) { return int(fake::board().uartIn[uart].size()); }

int uartRead(int uart)
{
    std::string &in = fake::board().uartIn[uart];
    if (in.empty())
        return -1;
    const int c = static_cast<unsigned char>(in[0]);
    in.erase(0, 1);
    return c;
}

int uartPeek(int uart)
{
    const std::string &in = fake::board().uartIn[uart];
    return in.empty() ? -1 : static_cast<unsigned char>(in[0]);
}

int i2cStartWrite(uint8_t address7)
{
    bytesInTransfer = 0;
    fake::board().i2c.push_back({'W', address7});
    return address7 == fake::board().nackAddress ? 1 : 0;
}

int i2cStartRead(uint8_t address7)
{
    fake::board().i2c.push_back({'R', address7});
    return address7 == fake::board().nackAddress ? 1 : 0;
}

int i2cWrite(uint8_t byte)
{
    fake::board().i2c.push_back({'B', byte});
    return bytesInTransfer++ == fake::board().nackAfterBytes ? 1 : 0;
}

uint8_t i2cRead() { return 0x5A; }
void i2cStop() { fake::board().i2c.push_back({'P', 0}); }

void ledcSetTimerFrequency(int timer, uint32_t hertz) { fake::board().timerHz[timer] = hertz; }
void ledcSetChannelTimer(int channel, int timerInGroup) { fake::board().channelTimer[channel] = timerInGroup; }
void ledcSetChannelDuty(int channel, float percent) { fake::board().channelDuty[channel] = percent; }
void gpioRouteSignal(int gpio, int signal) { fake::board().route[gpio] = signal; }

bool flashRead(uint32_t, void *, size_t) { return false; }
bool flashWrite(uint32_t, const void *, size_t) { return false; }
void setPollHook(CoreHook hook) { pollHook = hook; }
void setLoopHook(CoreHook) {}
void setPreemptHook(CoreHook) {}
void setBlockDeadline(int64_t) {}
int64_t boardNs() { return int64_t(fake::board().now) * 1000; }
// One clock: the running core's, set as the scheduler switches cores.
void setRunningCore(int, int64_t ns) { fake::board().now = uint64_t(ns / 1000); }
void setOtherCoreWork(int64_t) {}
int64_t horizonNs() { return INT64_MAX; }
void setInterruptsMasked(bool) {}
bool interruptsWaiting(int) { return false; }
void deliverInterrupts() { poll(); }
bool idleUntil(int64_t ns)
{
    if (uint64_t(ns / 1000) > fake::board().now)
        fake::board().now = uint64_t(ns / 1000);
    return true;
}
void loopTaskEnded() { }
void loopStackPainted(const uint8_t **low, const uint8_t **high)
{
    *low = nullptr;
    *high = nullptr;
}

void restart() { std::abort(); }
uint32_t resetReason() { return 1; }
uint32_t wakeupCause() { return 0; }
uint64_t wakeupPins() { return 0; }
void deepSleep(const SleepWakeups &) { std::abort(); }
void watchdogReset() { std::abort(); }
uint32_t random32() { return 4; }

} // namespace hb
