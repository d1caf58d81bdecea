// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The memory shared between the emulator library and its guest process: one
// anonymous shared mapping, created by the library, inherited by the guest as a
// file descriptor. Every field that both sides touch is an atomic (lock-free and
// address-free) or a naturally aligned word the simulator reads directly.
// The 64-bit library and a 32-bit guest read the same bytes: fixed-width types only,
// 64-bit fields aligned to 8 explicitly, offsets checked below on both sides.
// Linux only (futex).

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hb::shared {

constexpr uint32_t kMagic = 0x56484253;  // "VHBS"
constexpr uint32_t kVersion = 1;
constexpr int kGpioCount = 40;
constexpr int kAnalogChannels = 32;      // 8 x ADC unit + channel
constexpr int kUartCount = 3;
constexpr uint32_t kRingSize = 1u << 16; // events; power of two
constexpr uint32_t kUartRxSize = 1u << 14;
constexpr uint32_t kPlainGpioSignal = 256;
// Exit status with which the guest asks for a software restart.
constexpr int kRestartExitStatus = 0x5A;

enum class EventType : uint8_t { PinLevel = 1, PinDirection = 2, UartByte = 3, I2c = 4, Time = 5 };

// PinLevel/PinDirection: gpio, value 0/1. UartByte: a = UART, value = byte.
// I2c: a = bus, b = event code (with the byte in bits 8..15), value = 7-bit address.
// Time (simulated time only): the instant of the events that follow, in ns,
// a << 48 | b << 32 | value; sent before an event whenever the guest's clock moved.
struct Event {
    EventType type;
    uint8_t a;
    uint16_t b;
    uint32_t value;
};
static_assert(sizeof(Event) == 8);

inline Event timeEvent(int64_t ns)
{
    const uint64_t u = uint64_t(ns);
    return Event{EventType::Time, uint8_t(u >> 48), uint16_t(u >> 32), uint32_t(u)};
}

inline int64_t eventTime(const Event &e)
{
    return int64_t(uint64_t(e.a) << 48 | uint64_t(e.b) << 32 | e.value);
}

// Virtual clock, written by the library under a sequence lock, read by both.
// virtual = baseVirtual + (monotonic - baseMono) * rate while running, baseVirtual otherwise.
struct ClockRecord {
    std::atomic<uint32_t> seq{0};
    std::atomic<uint32_t> running{0};
    alignas(8) std::atomic<int64_t> baseMono{0};
    alignas(8) std::atomic<int64_t> baseVirtual{0};
    alignas(8) std::atomic<double> rate{1.0};
};
static_assert(sizeof(ClockRecord) == 32);

// Simulated time (velorin_sim_enable): the guest's clock advances only by what the
// firmware does, and only up to the horizon the library granted. While the guest runs,
// it owns `now`; while it waits for a grant (or no guest runs), the library does.
struct SimRecord {
    alignas(64) std::atomic<uint32_t> enabled;
    alignas(8) std::atomic<int64_t> horizon;  // ns the guest may run up to
    std::atomic<uint32_t> grantSeq;       // futex word: bumped by the library at each grant
    alignas(64) std::atomic<int64_t> now; // simulated ns
    alignas(64) std::atomic<uint32_t> reached;       // the grantSeq the guest reached
    std::atomic<uint32_t> guestSleeping;  // the guest sleeps on grantSeq
};

struct UartRx {
    std::atomic<uint32_t> head{0};  // written by the library
    std::atomic<uint32_t> tail{0};  // written by the guest
    uint8_t data[kUartRxSize];
};

// The access that faulted, as the guest saw it: the panic names the exception after it.
enum class FaultAccess : uint32_t { Unknown = 0, Load = 1, Store = 2 };

// How a guest that exits with kRestartExitStatus asks to be started again.
enum class ExitRequest : uint32_t { Restart = 0, DeepSleep = 1, TaskWatchdog = 2 };
// The ESP32's RTC slow memory, where RTC_DATA_ATTR and RTC_NOINIT_ATTR variables live.
constexpr uint32_t kRtcMemorySize = 8192;

// What a boot learns of the reset that started it, what a guest asks of the next one, and
// the RTC memory the board keeps across resets. Plain fields: each side writes them while
// the other waits (before the guest starts, after it ended).
struct SystemRecord {
    // Written by the library before each boot.
    uint32_t resetReason;   // esp_reset_reason_t
    uint32_t wakeupCause;   // esp_sleep_source_t; 0 unless the boot ends a deep sleep
    uint64_t wakeupPins;    // ext1 wake-up: the pins at their wake level
    // Written by the guest before it exits with kRestartExitStatus; 0 (Restart) at each boot.
    uint32_t exitRequest;   // ExitRequest
    int32_t ext0Gpio;       // deep sleep: -1, or the pin that wakes at ext0Level
    uint32_t ext0Level;
    uint32_t ext1Mode;      // 0: all the pins low, 1: any pin high
    uint64_t ext1Mask;      // 0: no ext1 wake-up
    int64_t timerUs;        // -1: no timer wake-up
    // RTC memory: RTC_DATA_ATTR variables then RTC_NOINIT_ATTR ones, as the guest last left them.
    uint32_t rtcDataSize;
    uint32_t rtcNoinitSize;
    uint8_t rtcMemory[kRtcMemorySize];
};
// The same bytes for a 32-bit firmware and the 64-bit library.
static_assert(offsetof(SystemRecord, wakeupPins) == 8 && offsetof(SystemRecord, ext1Mask) == 32
              && offsetof(SystemRecord, timerUs) == 40 && offsetof(SystemRecord, rtcMemory) == 56
              && sizeof(SystemRecord) == 56 + kRtcMemorySize);

struct alignas(64) Block {
    uint32_t magic;
    uint32_t version;

    alignas(8) ClockRecord clock;
    alignas(8) std::atomic<int64_t> bootVirtual;    // virtual time at the last boot (micros() origin)
    alignas(8) std::atomic<int64_t> guestDeadline;  // virtual time the guest sleeps until, -1 when none

    // Inputs, set by the simulator.
    std::atomic<uint32_t> inputSeq;      // bumped on every input change (futex word)
    std::atomic<uint8_t> inputLevel[kGpioCount];
    std::atomic<uint8_t> inputDriven[kGpioCount];  // set once the simulator drove the pin
    std::atomic<uint32_t> rises[kGpioCount];
    std::atomic<uint32_t> falls[kGpioCount];
    std::atomic<int32_t> analogMv[kAnalogChannels];

    // Outputs, set by the guest.
    std::atomic<uint8_t> outputLevel[kGpioCount];
    std::atomic<uint8_t> outputEnabled[kGpioCount];

    // Peripheral registers the simulator reads in place.
    uint32_t gpioSignal[64];
    uint32_t ledcConfig[16];
    uint32_t ledcTimerHz[8];
    float ledcDuty[16];

    // I2C round trip: the library bumps answerSeq after storing answer.
    std::atomic<uint32_t> i2cAnswerSeq;
    std::atomic<uint32_t> i2cAnswer;

    UartRx uartRx[kUartCount];

    // Output event ring, single producer (the guest) and single consumer (the main loop).
    alignas(64) std::atomic<uint32_t> writeIndex;
    std::atomic<uint32_t> producerWaiting;
    std::atomic<uint32_t> spaceWord;      // futex word the producer sleeps on
    alignas(64) std::atomic<uint32_t> readIndex;
    std::atomic<uint32_t> consumerWaiting;
    std::atomic<uint32_t> wakeWord;       // futex word the consumer sleeps on
    alignas(64) Event ring[kRingSize];

    SimRecord sim;  // after the ring: the offsets of a version 1 block are unchanged
    std::atomic<uint32_t> faultAccess;  // set by the guest on a memory fault (FaultAccess)

    // Set by the guest's start code as the filter stops it: the number of the forbidden
    // system call + 1, and the calling convention it used (AUDIT_ARCH_*, 0 when unknown).
    alignas(64) std::atomic<int32_t> forbiddenCall;
    std::atomic<uint32_t> forbiddenArch;

    // Simulated time, set by the guest: the instant it last called loop() (setup() before the
    // first loop()), -1 when not yet, and the longest round of loop() so far. Hints only: the
    // library checks them against the boot instant and its clock; -1 also once the loop task
    // was deleted.
    alignas(8) std::atomic<int64_t> loopCalledNs;
    alignas(8) std::atomic<int64_t> longestLoopNs;

    alignas(64) SystemRecord system;  // after the fields above: their offsets are unchanged
};

// The layout both sides agree on, whatever their word size.
static_assert(offsetof(Block, clock) == 8 && offsetof(Block, bootVirtual) == 40 && offsetof(Block, inputSeq) == 56);
static_assert(offsetof(Block, analogMv) == 460 && offsetof(Block, gpioSignal) == 668);
static_assert(offsetof(Block, i2cAnswerSeq) == 1084 && offsetof(Block, uartRx) == 1092);
static_assert(offsetof(Block, writeIndex) == 50304 && offsetof(Block, ring) == 50432);
static_assert(offsetof(Block, sim) == 574720 && sizeof(SimRecord) == 192 && offsetof(Block, faultAccess) == 574912);
static_assert(offsetof(Block, forbiddenCall) == 574976 && offsetof(Block, forbiddenArch) == 574980);
static_assert(offsetof(Block, loopCalledNs) == 574984 && offsetof(Block, system) == 575040);
static_assert(sizeof(Block) == (575040 + sizeof(SystemRecord) + 63) / 64 * 64);

static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

inline int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline int64_t readVirtual(const ClockRecord &c, int64_t monoNow)
{
    for (;;) {
        const uint32_t s = c.seq.load(std::memory_order_acquire);
        if (s & 1)
            continue;
        const bool running = c.running.load(std::memory_order_relaxed);
        const int64_t bm = c.baseMono.load(std::memory_order_relaxed);
        const int64_t bv = c.baseVirtual.load(std::memory_order_relaxed);
        const double rate = c.rate.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (c.seq.load(std::memory_order_relaxed) != s)
            continue;
        if (!running || monoNow <= bm)
            return bv;
        return bv + int64_t(double(monoNow - bm) * rate);
    }
}

// Shared (not process-private) futex operations on a word of the mapping.
inline void futexWake(std::atomic<uint32_t> &word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps while word == expected, at most until the monotonic deadline (ns).
inline void futexWaitUntil(std::atomic<uint32_t> &word, uint32_t expected, int64_t deadlineMono)
{
    timespec ts{time_t(deadlineMono / 1000000000), long(deadlineMono % 1000000000)};
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_BITSET, expected, &ts,
            nullptr, FUTEX_BITSET_MATCH_ANY);
}

inline uint32_t ringUsed(const Block &b)
{
    return b.writeIndex.load(std::memory_order_acquire) - b.readIndex.load(std::memory_order_acquire);
}

// Resets everything a boot starts afresh with; inputs are kept (they are the board's wiring).
inline void resetGuestState(Block &b)
{
    for (int i = 0; i < kGpioCount; ++i) {
        b.outputLevel[i].store(0, std::memory_order_relaxed);
        b.outputEnabled[i].store(0, std::memory_order_relaxed);
    }
    for (auto &s : b.gpioSignal)
        __atomic_store_n(&s, kPlainGpioSignal, __ATOMIC_RELAXED);
    for (auto &c : b.ledcConfig)
        __atomic_store_n(&c, 0u, __ATOMIC_RELAXED);
    for (auto &t : b.ledcTimerHz)
        __atomic_store_n(&t, 0u, __ATOMIC_RELAXED);
    for (auto &d : b.ledcDuty) {
        float zero = 0.0f;   // not const: clang wants a plain pointer for the value
        __atomic_store(&d, &zero, __ATOMIC_RELAXED);
    }
    for (auto &u : b.uartRx)
        u.tail.store(u.head.load(std::memory_order_relaxed), std::memory_order_relaxed);
    b.guestDeadline.store(-1, std::memory_order_relaxed);
    b.faultAccess.store(uint32_t(FaultAccess::Unknown), std::memory_order_relaxed);
    b.loopCalledNs.store(-1, std::memory_order_relaxed);
    b.longestLoopNs.store(0, std::memory_order_relaxed);
    b.producerWaiting.store(0, std::memory_order_relaxed);
    b.readIndex.store(b.writeIndex.load(std::memory_order_relaxed), std::memory_order_release);
}

} // namespace hb::shared
