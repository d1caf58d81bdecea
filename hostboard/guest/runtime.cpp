// SPDX-License-Identifier: LGPL-2.1-or-later
#include "guestlink.h"
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <sched.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <ucontext.h>
#include <sys/random.h>
#include <unistd.h>

namespace hb {

namespace {

shared::Block *g = nullptr;

struct Interrupt {
    Isr handler = nullptr;
    void *arg = nullptr;
    Edge edge = Edge::Change;
    int core = 1;
    uint32_t rises = 0;
    uint32_t falls = 0;
};

Interrupt interrupts[shared::kGpioCount];
constexpr int kCores = 2;
int runningCore = 1;  // setup() and loop() run on core 1
uint32_t seenInputSeq[kCores] = {};
bool interruptsMasked[kCores] = {};
bool inInterrupt = false;
bool anyInterrupt = false;
uint8_t currentI2cAddress = 0;
uint32_t cachedReadIndex = 0;  // the main loop's read index, as last seen
bool pullUp[shared::kGpioCount] = {};
uint64_t activityCount = 0;
CoreHook pollHook = nullptr;
CoreHook loopHook = nullptr;

// Simulated time: the clock is ours, advanced by the firmware's calls and sleeps, and
// stops at the horizon the library granted until it grants more.
bool simulated = false;
int64_t simNow = 0;
int64_t simHorizon = 0;
int64_t stampedNs = -1;  // instant of the last Time event sent
int64_t otherWork = -1;  // when the other core next has work (absolute), -1: none
int64_t publishedNs = 0; // the board time last published: the earliest of both cores, never back
// What one call into the core costs (ns): a 240 MHz ESP32 spends 100 to 250 cycles in
// millis(), micros() or a GPIO or LEDC register access, less than a Serial or Wire call.
constexpr int64_t kCallNs = 1000;
constexpr int64_t kGrantSpinNs = 30'000;  // yielding wait for a grant before sleeping

// What one basic block of instrumented sketch code costs (ns): 5 cycles at 240 MHz, the
// ESP32's time for one multiply-add of a plain C loop (5.1 cycles per element in a float dot
// product); a classroom block (a compare and a branch, a load, an add) takes 3 to 6.
constexpr int64_t kBlockNs = 21;
// Without simulated time the blocks only count: every that many the board is looked at.
constexpr int64_t kWallBlockStride = 1024;
CoreHook preemptHook = nullptr;
int64_t coreDeadline = -1;  // absolute board time the core waits for, -1: none
// The value of simNow at which the next block calls blockStop (simNow counts blocks even
// when the time follows the wall clock).
int64_t blockStopAt = INT64_MAX;

constexpr int kBootStrapGpio = 0;

bool validGpio(int gpio)
{
    return gpio >= 0 && gpio < shared::kGpioCount;
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void wakeConsumer()
{
    shared::Block &s = *g;
    s.wakeWord.fetch_add(1, std::memory_order_seq_cst);
    if (s.consumerWaiting.load(std::memory_order_seq_cst))
        shared::futexWake(s.wakeWord);
}

// Back-pressure: waits for the main loop to make room; nothing is dropped.
void waitForRoom(uint32_t w)
{
    shared::Block &s = *g;
    while (w - (cachedReadIndex = s.readIndex.load(std::memory_order_acquire)) >= shared::kRingSize) {
        const uint32_t word = s.spaceWord.load(std::memory_order_acquire);
        s.producerWaiting.store(1, std::memory_order_seq_cst);
        if (simulated)  // the library only looks at the ring when asked
            wakeConsumer();
        if (w - s.readIndex.load(std::memory_order_seq_cst) >= shared::kRingSize)
            shared::futexWaitUntil(s.spaceWord, word, shared::monotonicNs() + 10'000'000);
        s.producerWaiting.store(0, std::memory_order_relaxed);
    }
}

void append(const shared::Event &e)
{
    shared::Block &s = *g;
    const uint32_t w = s.writeIndex.load(std::memory_order_relaxed);
    if (w - cachedReadIndex >= shared::kRingSize)
        waitForRoom(w);
    s.ring[w & (shared::kRingSize - 1)] = e;
    s.writeIndex.store(w + 1, std::memory_order_seq_cst);
}

void push(shared::EventType type, uint8_t a, uint16_t b, uint32_t value)
{
    shared::Block &s = *g;
    // A core behind the other stamps nothing earlier: the board sees events in time order.
    if (simulated && simNow > stampedNs) {
        stampedNs = simNow;
        append(shared::timeEvent(simNow));
    }
    ++activityCount;
    append(shared::Event{type, a, b, value});
    // Only the first event after the main loop went to sleep pays for its wake-up.
    // In simulated time the events wait for the end of the grant, I2C excepted.
    if ((!simulated || type == shared::EventType::I2c) && s.consumerWaiting.load(std::memory_order_seq_cst)
        && s.consumerWaiting.exchange(0, std::memory_order_seq_cst)) {
        s.wakeWord.fetch_add(1, std::memory_order_seq_cst);
        shared::futexWake(s.wakeWord);
    }
}

uint8_t i2cRoundTrip(uint16_t event)
{
    shared::Block &s = *g;
    const uint32_t before = s.i2cAnswerSeq.load(std::memory_order_acquire);
    push(shared::EventType::I2c, 0, event, currentI2cAddress);
    uint32_t now;
    while ((now = s.i2cAnswerSeq.load(std::memory_order_acquire)) == before)
        shared::futexWaitUntil(s.i2cAnswerSeq, before, shared::monotonicNs() + 10'000'000);
    return uint8_t(s.i2cAnswer.load(std::memory_order_acquire));
}

void simAdvanceTo(int64_t target);
void sleepUntil(int64_t target);

void updateBlockStop()
{
    int64_t stop = simulated ? simHorizon : simNow + kWallBlockStride * kBlockNs;
    if (simulated && coreDeadline >= 0 && coreDeadline < stop)
        stop = coreDeadline;
    blockStopAt = stop;
}

inline bool inputsChanged()
{
    return anyInterrupt && !inInterrupt && !interruptsMasked[runningCore]
        && g->inputSeq.load(std::memory_order_acquire) != seenInputSeq[runningCore];
}

// Publishes the board time: the earliest of the running core and the other core's next work,
// never going back.
inline void publish()
{
    const int64_t t = otherWork >= 0 && otherWork < simNow ? otherWork : simNow;
    if (t > publishedNs) {
        publishedNs = t;
        g->sim.now.store(t, std::memory_order_relaxed);
    }
}

inline void poll()
{
    if (simulated)
        simAdvanceTo(simNow + kCallNs);
    if (inputsChanged())
        guest::serviceInterrupts();
    if (pollHook && !inInterrupt) {
        inInterrupt = true;
        pollHook();
        inInterrupt = false;
    }
}

int64_t virtualNow()
{
    if (simulated)
        return simNow;
    return shared::readVirtual(g->clock, shared::monotonicNs());
}

// Waits at the horizon until the library grants more time (it may also have moved the
// clock while we waited, when the machine was paused).
void simPark()
{
    shared::SimRecord &s = g->sim;
    for (;;) {
        const uint32_t grant = s.grantSeq.load(std::memory_order_seq_cst);
        const int64_t horizon = s.horizon.load(std::memory_order_acquire);
        if (simNow < horizon) {
            simHorizon = horizon;
            updateBlockStop();
            return;
        }
        // Reached: both cores are there, or the other one catches up after.
        publishedNs = std::max(publishedNs, simNow);
        s.now.store(publishedNs, std::memory_order_release);
        s.reached.store(grant, std::memory_order_seq_cst);
        wakeConsumer();
        const int64_t spinEnd = shared::monotonicNs() + kGrantSpinNs;
        while (s.grantSeq.load(std::memory_order_acquire) == grant) {
            if (shared::monotonicNs() < spinEnd) {
                sched_yield();
                continue;
            }
            s.guestSleeping.store(1, std::memory_order_seq_cst);
            if (s.grantSeq.load(std::memory_order_seq_cst) == grant)
                shared::futexWaitUntil(s.grantSeq, grant, shared::monotonicNs() + 100'000'000);
            s.guestSleeping.store(0, std::memory_order_relaxed);
        }
        simNow = std::max(simNow, s.now.load(std::memory_order_acquire));
        publishedNs = std::max(publishedNs, simNow);
    }
}

// Moves the simulated clock to `target`, stopping at every horizon on the way; inputs
// changed there reach the interrupt handlers at that instant.
void simAdvanceTo(int64_t target)
{
    while (target >= simHorizon) {
        simNow = std::max(simNow, simHorizon);
        simPark();
        if (inputsChanged())
            guest::serviceInterrupts();
        if (target <= simNow)
            return;
    }
    if (target > simNow) {
        simNow = target;
        publish();
    }
}

// An instrumented block reached blockStopAt, with its cost already on the clock: the
// clock stops at each horizon on the way, then the board's events due by now are delivered.
// At the horizon with the other core's work before it, the preempt hook switches cores first.
[[gnu::noinline]] void blockStop()
{
    const int64_t reached = simNow;
    const bool otherFirst = simulated && reached >= simHorizon && otherWork >= 0 && otherWork < simHorizon
                            && !inInterrupt && preemptHook;
    if (simulated && !otherFirst) {
        simNow = reached - kBlockNs;
        simAdvanceTo(reached);
    } else if (inputsChanged()) {
        guest::serviceInterrupts();
    }
    if (!inInterrupt) {
        if (pollHook) {
            inInterrupt = true;
            pollHook();
            inInterrupt = false;
        }
        updateBlockStop();
        if (preemptHook)
            preemptHook();
    }
    updateBlockStop();
}

template <typename T>
void storeWord(T &target, T value)
{
    ++activityCount;
    __atomic_store(&target, &value, __ATOMIC_RELEASE);
}

} // namespace

namespace guest {

bool attach(int fd)
{
    void *m = mmap(nullptr, sizeof(shared::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED)
        return false;
    auto *b = static_cast<shared::Block *>(m);
    if (b->magic != shared::kMagic || b->version != shared::kVersion)
        return false;
    g = b;
    simulated = g->sim.enabled.load() != 0;
    simNow = g->sim.now.load();
    publishedNs = simNow;
    simHorizon = g->sim.horizon.load();
    seenInputSeq[0] = seenInputSeq[1] = g->inputSeq.load();
    cachedReadIndex = g->readIndex.load();
    updateBlockStop();
    return true;
}

shared::Block &block()
{
    return *g;
}

void serviceInterrupts()
{
    if (interruptsMasked[runningCore])
        return;
    seenInputSeq[runningCore] = g->inputSeq.load(std::memory_order_acquire);
    inInterrupt = true;
    for (int pin = 0; pin < shared::kGpioCount; ++pin) {
        Interrupt &it = interrupts[pin];
        if (!it.handler || it.core != runningCore)
            continue;
        const uint32_t r = g->rises[pin].load(std::memory_order_acquire);
        const uint32_t f = g->falls[pin].load(std::memory_order_acquire);
        uint32_t calls = 0;
        if (it.edge == Edge::Rising || it.edge == Edge::Change)
            calls += r - it.rises;
        if (it.edge == Edge::Falling || it.edge == Edge::Change)
            calls += f - it.falls;
        it.rises = r;
        it.falls = f;
        // One call per edge, as a latched interrupt serviced in time would give.
        for (uint32_t i = 0; i < std::min<uint32_t>(calls, 64) && it.handler; ++i)
            it.handler(it.arg);
    }
    inInterrupt = false;
}

namespace {

// What `while (true);` and `for (;;) {}` compile to: a jump to itself, with no instrumented block.
bool jumpsToItself(const uint8_t *pc)
{
    if (pc[0] == 0xEB)
        return pc[1] == 0xFE;
    if (pc[0] != 0xE9)
        return false;
    int32_t offset;
    __builtin_memcpy(&offset, pc + 1, sizeof offset);
    return offset == -5;
}

// Where a core found spinning goes on: the same endless wait, but its time runs to its next
// event (a timer, a task, the other core, the horizon) and the events are delivered.
[[noreturn]] void spinIdle()
{
    for (;;) {
        if (simulated) {
            simNow = std::max(simNow, blockStopAt);
        } else {
            const int64_t now = virtualNow();
            sleepUntil(coreDeadline >= 0 ? std::min(coreDeadline, now + 1'000'000) : now + 1'000'000);
        }
        blockStop();
    }
}

// Every few milliseconds of the firmware's CPU time: is it spinning on a jump to itself? The
// spin's board time stopped where it began, so sending it on from there depends on nothing
// the wall clock did. Not inside a handler: an interrupt that never returns stays a hang.
void onSpinCheck(int, siginfo_t *, void *context)
{
    if (inInterrupt)
        return;
    auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
    greg_t &pc = uc->uc_mcontext.gregs[REG_RIP];
    greg_t &sp = uc->uc_mcontext.gregs[REG_RSP];
    constexpr uintptr_t kRedZone = 128;
#elif defined(__i386__)
    greg_t &pc = uc->uc_mcontext.gregs[REG_EIP];
    greg_t &sp = uc->uc_mcontext.gregs[REG_ESP];
    constexpr uintptr_t kRedZone = 0;
#else
    (void)uc;
    return;
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (!jumpsToItself(reinterpret_cast<const uint8_t *>(pc)))
        return;
    // As if the jump called spinIdle: it never returns, the return address is for debuggers.
    uintptr_t top = (uintptr_t(sp) - kRedZone) & ~uintptr_t(15);
    top -= sizeof(uintptr_t);
    *reinterpret_cast<uintptr_t *>(top) = uintptr_t(pc);
    sp = greg_t(top);
    pc = greg_t(reinterpret_cast<uintptr_t>(&spinIdle));
#endif
}

} // namespace

void watchSpins()
{
    struct sigaction action = {};
    action.sa_sigaction = onSpinCheck;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGVTALRM, &action, nullptr);
    // CPU time of the firmware only: a firmware waiting for the board is not looked at.
    itimerval every {};
    every.it_interval.tv_usec = 10'000;
    every.it_value.tv_usec = 10'000;
    setitimer(ITIMER_VIRTUAL, &every, nullptr);
}

void afterLoop()
{
    if (loopHook)
        loopHook();
}

uint64_t activity()
{
    return activityCount;
}

void loopReturned()
{
    // The loop task's own round costs like a call.
    if (simulated)
        simAdvanceTo(simNow + kCallNs);
}

void sketchCalled(bool first)
{
    static int64_t lastNs = -1;
    static int64_t longestNs = 0;
    static bool looping = false;
    if (!simulated)
        return;
    if (looping && !first && simNow - lastNs > longestNs) {
        longestNs = simNow - lastNs;
        g->longestLoopNs.store(longestNs, std::memory_order_relaxed);
    }
    looping = !first;
    lastNs = simNow;
    g->loopCalledNs.store(simNow, std::memory_order_relaxed);
}

} // namespace guest

void loopTaskEnded()
{
    g->loopCalledNs.store(-1, std::memory_order_relaxed);
}

namespace guest {

void idleWait(int64_t ns)
{
    if (simulated)
        return;
    const uint32_t seq = g->inputSeq.load(std::memory_order_acquire);
    shared::futexWaitUntil(g->inputSeq, seq, shared::monotonicNs() + ns);
}

} // namespace guest

void pinMode(int gpio, PinMode mode)
{
    poll();
    if (!validGpio(gpio))
        return;
    pullUp[gpio] = mode == PinMode::InputPullUp;
    const uint8_t output = mode == PinMode::Output ? 1 : 0;
    if (g->outputEnabled[gpio].exchange(output, std::memory_order_acq_rel) == output)
        return;
    push(shared::EventType::PinDirection, 0, uint16_t(gpio), output);
    if (output && g->outputLevel[gpio].load(std::memory_order_relaxed))
        push(shared::EventType::PinLevel, 0, uint16_t(gpio), 1);
}

void digitalWrite(int gpio, bool level)
{
    poll();
    if (!validGpio(gpio))
        return;
    const uint8_t v = level ? 1 : 0;
    if (g->outputLevel[gpio].exchange(v, std::memory_order_acq_rel) == v)
        return;
    if (g->outputEnabled[gpio].load(std::memory_order_relaxed))
        push(shared::EventType::PinLevel, 0, uint16_t(gpio), v);
}

bool digitalRead(int gpio)
{
    poll();
    if (!validGpio(gpio))
        return false;
    if (g->outputEnabled[gpio].load(std::memory_order_relaxed))
        return g->outputLevel[gpio].load(std::memory_order_relaxed) != 0;
    // A pin nobody drives reads its pull resistor. IO0, the BOOT strap, has the board's
    // external pull-up (10 kOhm), stronger than an internal pull-down: it reads high.
    if (!g->inputDriven[gpio].load(std::memory_order_acquire))
        return pullUp[gpio] || gpio == kBootStrapGpio;
    return g->inputLevel[gpio].load(std::memory_order_acquire) != 0;
}

int analogReadMilliVolts(int gpio)
{
    poll();
    // ADC1 channels 0..7 then ADC2 channels 0..9 (8 + n).
    static const int8_t channel[shared::kGpioCount] = {
        9,  -1, 10, -1, 8,  -1, -1, -1, -1, -1, // 0..9
        -1, -1, 13, 12, 14, 11, -1, -1, -1, -1, // 10..19
        -1, -1, -1, -1, -1, 16, 17, 15, -1, -1, // 20..29
        -1, -1, 4,  5,  6,  7,  0,  1,  2,  3,  // 30..39
    };
    if (!validGpio(gpio) || channel[gpio] < 0)
        return 0;
    return std::clamp<int>(g->analogMv[channel[gpio]].load(std::memory_order_acquire), 0, 3300);
}

void attachInterrupt(int gpio, Isr handler, void *arg, Edge edge)
{
    if (!validGpio(gpio))
        return;
    Interrupt &it = interrupts[gpio];
    it.handler = nullptr;
    it.arg = arg;
    it.edge = edge;
    it.rises = g->rises[gpio].load(std::memory_order_acquire);
    it.falls = g->falls[gpio].load(std::memory_order_acquire);
    it.core = runningCore;
    it.handler = handler;
    anyInterrupt = true;
}

void detachInterrupt(int gpio)
{
    if (validGpio(gpio))
        interrupts[gpio].handler = nullptr;
}

uint64_t micros()
{
    // The timer is read as the call starts; the call's own cost comes after.
    const int64_t start = simNow;
    poll();
    const int64_t t = (simulated ? start : virtualNow()) - g->bootVirtual.load(std::memory_order_acquire);
    return t > 0 ? uint64_t(t / 1000) : 0;
}

namespace {

// Sleeps until virtual time `target`, running interrupt handlers on input changes.
void sleepUntil(int64_t target)
{
    ++activityCount;
    g->guestDeadline.store(target, std::memory_order_release);
    if (simulated) {
        simAdvanceTo(target);
        g->guestDeadline.store(-1, std::memory_order_release);
        return;
    }
    constexpr int64_t kSpinNs = 60'000;  // the end of a wait is spun for precision
    for (;;) {
        const int64_t remaining = target - virtualNow();
        if (remaining <= 0)
            break;
        const double rate = g->clock.rate.load(std::memory_order_relaxed);
        const int64_t wall = int64_t(double(remaining) / (rate > 0 ? rate : 1.0));
        if (wall > kSpinNs) {
            // Until the deadline or an input change, whichever comes first.
            const uint32_t seq = g->inputSeq.load(std::memory_order_acquire);
            if (seq == seenInputSeq[runningCore] || !anyInterrupt)
                shared::futexWaitUntil(g->inputSeq, seq, shared::monotonicNs() + wall - kSpinNs);
        } else {
            cpuRelax();
        }
        poll();
    }
    g->guestDeadline.store(-1, std::memory_order_release);
}

} // namespace

void delayMicroseconds(uint64_t us)
{
    const int64_t start = simNow;  // simulated: the wait includes the call's own cost
    poll();
    sleepUntil((simulated ? start : virtualNow()) + int64_t(us) * 1000);
}

void delayTicks(uint32_t ms)
{
    poll();
    if (ms == 0) {
        if (!simulated)
            sched_yield();
        return;
    }
    constexpr int64_t kTickNs = 1'000'000;
    constexpr int64_t kMaxDebtNs = 50 * kTickNs;
    // Tick of the previous delay and when it ended, to take back the host's wake-up lateness.
    static int64_t lastTarget = -1;
    static int64_t lastWake = -1;
    const int64_t now = virtualNow();
    const int64_t boot = g->bootVirtual.load(std::memory_order_acquire);
    int64_t target = boot + ((now - boot) / kTickNs + int64_t(ms)) * kTickNs;
    // The firmware did next to nothing since the last delay: whatever it overslept
    // was the host's doing, which ticks on the ESP32 never are.
    if (!simulated && lastTarget >= 0 && now - lastWake < kTickNs) {
        const int64_t onTime = lastTarget + int64_t(ms) * kTickNs;
        if (onTime < target && onTime >= now - kMaxDebtNs)
            target = onTime;
    }
    sleepUntil(target);
    lastTarget = target;
    lastWake = virtualNow();
}

void yield()
{
    poll();
    if (!simulated)
        sched_yield();
}

namespace {

struct UartTx
{
    int64_t byteNs = 10'000'000'000 / 115200;  // ten bits a byte
    int64_t emptyAt = 0;                        // virtual time the FIFO will be empty
};
UartTx uartTx[shared::kUartCount];
constexpr int64_t kTxFifoBytes = 128;
constexpr uint32_t kMaxBaud = 5'000'000;  // the ESP32 UART's fastest line

} // namespace

void uartSetBaud(int uart, uint32_t baud)
{
    if (uart >= 0 && uart < shared::kUartCount && baud > 0)
        uartTx[uart].byteNs = 10'000'000'000 / int64_t(std::min(baud, kMaxBaud));
}

void uartWrite(int uart, const uint8_t *data, size_t size)
{
    poll();
    if (uart < 0 || uart >= shared::kUartCount || !data)
        return;
    UartTx &tx = uartTx[uart];
    const int64_t fifoNs = kTxFifoBytes * tx.byteNs;
    for (size_t i = 0; i < size; ++i) {
        const int64_t now = virtualNow();
        tx.emptyAt = std::max(tx.emptyAt, now);
        // A full FIFO makes the writer wait until half of it has gone out.
        if (tx.emptyAt - now >= fifoNs)
            sleepUntil(tx.emptyAt - fifoNs / 2);
        tx.emptyAt += tx.byteNs;
        push(shared::EventType::UartByte, uint8_t(uart), 0, data[i]);
    }
}

void uartFlush(int uart)
{
    poll();
    if (uart >= 0 && uart < shared::kUartCount && uartTx[uart].emptyAt > virtualNow())
        sleepUntil(uartTx[uart].emptyAt);
}

int uartAvailable(int uart)
{
    poll();
    if (uart < 0 || uart >= shared::kUartCount)
        return 0;
    const shared::UartRx &q = g->uartRx[uart];
    return int(q.head.load(std::memory_order_acquire) - q.tail.load(std::memory_order_relaxed));
}

int uartPeek(int uart)
{
    if (uartAvailable(uart) <= 0)
        return -1;
    const shared::UartRx &q = g->uartRx[uart];
    return q.data[q.tail.load(std::memory_order_relaxed) % shared::kUartRxSize];
}

int uartRead(int uart)
{
    const int c = uartPeek(uart);
    if (c >= 0)
        g->uartRx[uart].tail.fetch_add(1, std::memory_order_release);
    return c;
}

int i2cStartWrite(uint8_t address7)
{
    poll();
    currentI2cAddress = address7 & 0x7F;
    return i2cRoundTrip(1);
}

int i2cStartRead(uint8_t address7)
{
    poll();
    currentI2cAddress = address7 & 0x7F;
    return i2cRoundTrip(0);
}

int i2cWrite(uint8_t byte)
{
    poll();
    return i2cRoundTrip(uint16_t(5 | (byte << 8)));
}

uint8_t i2cRead()
{
    poll();
    return i2cRoundTrip(6);
}

void i2cStop()
{
    poll();
    i2cRoundTrip(3);
}

void ledcSetTimerFrequency(int timer, uint32_t hertz)
{
    poll();
    if (timer >= 0 && timer < 8)
        storeWord(g->ledcTimerHz[timer], hertz);
}

void ledcSetChannelTimer(int channel, int timerInGroup)
{
    poll();
    if (channel < 0 || channel >= 16 || timerInGroup < 0 || timerInGroup > 3)
        return;
    const uint32_t config = __atomic_load_n(&g->ledcConfig[channel], __ATOMIC_ACQUIRE);
    storeWord(g->ledcConfig[channel], (config & ~3u) | uint32_t(timerInGroup));
}

void ledcSetChannelDuty(int channel, float percent)
{
    poll();
    if (channel >= 0 && channel < 16)
        storeWord(g->ledcDuty[channel], std::clamp(percent, 0.0f, 100.0f));
}

void gpioRouteSignal(int gpio, int signal)
{
    poll();
    if (validGpio(gpio) && signal >= 0)
        storeWord(g->gpioSignal[gpio], uint32_t(signal));
}

void setPollHook(CoreHook hook)
{
    pollHook = hook;
}

void setLoopHook(CoreHook hook)
{
    loopHook = hook;
}

void setPreemptHook(CoreHook hook)
{
    preemptHook = hook;
}

void setBlockDeadline(int64_t ns)
{
    coreDeadline = ns < 0 ? -1 : ns + g->bootVirtual.load(std::memory_order_relaxed);
    updateBlockStop();
}

int64_t boardNs()
{
    return virtualNow() - g->bootVirtual.load(std::memory_order_acquire);
}

void setRunningCore(int core, int64_t boardNs)
{
    if (core < 0 || core >= kCores)
        return;
    runningCore = core;
    if (simulated) {
        simNow = g->bootVirtual.load(std::memory_order_relaxed) + boardNs;
        updateBlockStop();
    }
}

void setOtherCoreWork(int64_t boardNs)
{
    otherWork = boardNs < 0 ? -1 : boardNs + g->bootVirtual.load(std::memory_order_relaxed);
}

int64_t horizonNs()
{
    return simulated ? simHorizon - g->bootVirtual.load(std::memory_order_relaxed) : INT64_MAX;
}

void setInterruptsMasked(bool masked)
{
    interruptsMasked[runningCore] = masked;
}

bool interruptsWaiting(int core)
{
    if (!anyInterrupt || core < 0 || core >= kCores)
        return false;
    const uint32_t seq = g->inputSeq.load(std::memory_order_acquire);
    if (seq == seenInputSeq[core])
        return false;
    for (const Interrupt &it : interrupts) {
        if (it.handler && it.core == core)
            return true;
    }
    seenInputSeq[core] = seq;  // nothing of its own: nothing to see
    return false;
}

void deliverInterrupts()
{
    if (inInterrupt)
        return;
    if (inputsChanged())
        guest::serviceInterrupts();
    if (pollHook) {
        inInterrupt = true;
        pollHook();
        inInterrupt = false;
    }
}

bool idleUntil(int64_t boardNs)
{
    const int64_t target = boardNs + g->bootVirtual.load(std::memory_order_relaxed);
    if (!simulated) {
        sleepUntil(target);
        return true;
    }
    ++activityCount;
    g->guestDeadline.store(target, std::memory_order_release);
    const uint32_t seq = g->inputSeq.load(std::memory_order_acquire);
    while (simNow < target) {
        simAdvanceTo(std::min(target, std::max(simNow, simHorizon)));
        if (g->inputSeq.load(std::memory_order_acquire) != seq && simNow < target)
            break;
    }
    g->guestDeadline.store(-1, std::memory_order_release);
    return simNow >= target;
}

uint32_t random32()
{
    if (simulated) {
        // Same firmware, same run: the generator is seeded the same at every boot.
        static uint64_t state = 0x9E3779B97F4A7C15ULL;
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return uint32_t((state * 2685821657736338717ULL) >> 32);
    }
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != sizeof v)
        v = uint32_t(shared::monotonicNs() * 2654435761u);
    return v;
}

} // namespace hb

// Called by the compiler at every basic block of instrumented sketch code.
extern "C" void __sanitizer_cov_trace_pc()
{
    hb::simNow += hb::kBlockNs;
    if (__builtin_expect(hb::simNow >= hb::blockStopAt, 0))
        hb::blockStop();
}
