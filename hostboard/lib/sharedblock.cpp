// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace hb {

void Machine::ensureBlock()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        void *memory = MAP_FAILED;
        // Runs once per process, whatever the instance: the block is a memfd mapped shared, moved
        // to a descriptor of 10 or above.
        int fd = memfd_create("velorin-hostboard", MFD_CLOEXEC);
        if (fd >= 0) {
            // Keep it off the low numbers the guest's descriptors are dup'ed onto.
            const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
            // The duplicate replaces the original; if the duplication fails, fd is -1 and the
            // block falls back below.
            close(fd);
            fd = high;
        }
        if (fd >= 0 && ftruncate(fd, sizeof(shared::Block)) == 0)
            memory = mmap(nullptr, sizeof(shared::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            std::fprintf(stderr, "hostboard: memoire partagee indisponible (%s)\n", std::strerror(errno));
            if (fd >= 0)
                close(fd);
            fd = -1;
            // Without a shareable block the library still works in-process, on private anonymous
            // memory with shmFd -1.
            memory = mmap(nullptr, sizeof(shared::Block), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
        }
        // Zeroed memory is a valid state for every lock-free atomic of the block.
        shm = static_cast<shared::Block *>(memory);
        shmFd = fd;
        shm->magic = shared::kMagic;
        shm->version = shared::kVersion;
        shm->clock.rate.store(1.0);
        shm->bootVirtual.store(0);
        // Header fields first, then the guest part of the block and the read cursor reset, then
        // the clock built over the block's clock fields.
        resetGuestState();
        vclock = std::make_unique<VirtualClock>(shm->clock);
        // Pin n maps to GPIO n - 1, so pin 1 is GPIO 0; pin 0 maps to -1 and is never a valid pin.
        for (int n = 0; n <= 40; ++n)
            pinToGpio[n] = int16_t(n - 1);
        for (int g = 0; g < shared::kGpioCount; ++g)
            gpioToPin[g] = int16_t(g + 1);
    });
}

shared::Block &Machine::block()
{
    ensureBlock();
    return *shm;
}

VirtualClock &Machine::clock()
{
    ensureBlock();
    return *vclock;
}

void Machine::registerCallbacks(const PicsimlabCallbacks *cb)
{
    ensureBlock();
    // Held so dispatch, which runs under the same lock, never sees half-rebuilt tables.
    std::lock_guard<std::mutex> lock(bql);
    std::fill(std::begin(pinToGpio), std::end(pinToGpio), int16_t(-1));
    std::fill(std::begin(gpioToPin), std::end(gpioToPin), int16_t(-1));
    const int16_t *map = cb ? cb->pinMap : nullptr;
    // A map is used only when its count is 1 to 40; otherwise, including a null record, the
    // identity mapping of ensureBlock is restored.
    if (map && map[0] > 0 && map[0] <= 40) {
        for (int n = 1; n <= map[0]; ++n) {
            const int g = map[n];
            // GPIOs out of range leave their pin unmapped; when two pins name one GPIO, gpioToPin
            // keeps the first, lowest-numbered pin.
            if (g >= 0 && g < shared::kGpioCount) {
                pinToGpio[n] = int16_t(g);
                if (gpioToPin[g] < 0)
                    gpioToPin[g] = int16_t(n);
            }
        }
    } else {
        for (int n = 1; n <= 40; ++n)
            pinToGpio[n] = int16_t(n - 1);
        for (int g = 0; g < shared::kGpioCount; ++g)
            gpioToPin[g] = int16_t(g + 1);
    }
    // Published last, with release, after the tables are complete.
    callbacks.store(cb, std::memory_order_release);
}

int Machine::emulatorPin(int gpio) const
{
    return gpio >= 0 && gpio < shared::kGpioCount ? gpioToPin[gpio] : -1;
}

int Machine::gpioOf(int pin) const
{
    return pin >= 1 && pin <= 40 ? pinToGpio[pin] : -1;
}

void Machine::setPin(int pin, bool level)
{
    ensureBlock();
    const int g = gpioOf(pin);
    if (g < 0)
        return;
    // The pin counts as driven even when its level does not change.
    shm->inputDriven[g].store(1, std::memory_order_relaxed);
    const uint8_t old = shm->inputLevel[g].exchange(level ? 1 : 0, std::memory_order_acq_rel);
    // Only a change counts an edge and wakes the guest: setting a pin high twice records one rise.
    if (old == (level ? 1 : 0))
        return;
    (level ? shm->rises[g] : shm->falls[g]).fetch_add(1, std::memory_order_release);
    shm->inputSeq.fetch_add(1, std::memory_order_seq_cst);
    shared::futexWake(shm->inputSeq);
}

void Machine::setAnalogMv(int channel, int millivolts)
{
    ensureBlock();
    if (channel < 0 || channel >= shared::kAnalogChannels)
        return;
    // Levels are clamped to 0..3300 mV: 5000 is stored as 3300, -10 as 0.
    shm->analogMv[channel].store(std::clamp(millivolts, 0, 3300), std::memory_order_release);
}

void Machine::uartReceive(int uart, const uint8_t *data, int size)
{
    ensureBlock();
    if (uart < 0 || uart >= shared::kUartCount || !data || size <= 0)
        return;
    {
        // Serialises producers only; the guest consumes through tail.
        std::lock_guard<std::mutex> lock(rxMutex);
        shared::UartRx &q = shm->uartRx[uart];
        uint32_t head = q.head.load(std::memory_order_relaxed);
        const uint32_t tail = q.tail.load(std::memory_order_acquire);
        // A full receiver drops what does not fit, as a UART FIFO overflows; so does one
        // whose indices the guest scribbled over.
        const uint32_t used = head - tail;
        const uint32_t room = used <= shared::kUartRxSize ? shared::kUartRxSize - used : 0;
        // With 10 bytes of room, a 16-byte write keeps the first 10 and drops 6.
        const uint32_t n = std::min<uint32_t>(room, uint32_t(size));
        for (uint32_t i = 0; i < n; ++i)
            q.data[(head + i) % shared::kUartRxSize] = data[i];
        // Released after the bytes are written, so a reader that sees the new head sees the data.
        q.head.store(head + n, std::memory_order_release);
    }
    shm->inputSeq.fetch_add(1, std::memory_order_seq_cst);
    shared::futexWake(shm->inputSeq);
}

void *Machine::internals(int index)
{
    ensureBlock();
    // Indices 2, 4, 5 and 6 return arrays of the shared block; every other index gives null.
    switch (index) {
    case 2:
        return shm->gpioSignal;
    case 4:
        return shm->ledcConfig;
    case 5:
        return shm->ledcTimerHz;
    case 6:
        return shm->ledcDuty;
    default:
        return nullptr;
    }
}

bool Machine::deliverEvents(uint32_t limit)
{
    // Once set, delivery stops until resetGuestState clears the flag.
    if (ringCorrupt)
        return false;
    const uint32_t read = readCursor;
    // Unsigned: writeIndex 10 and readCursor 4 give 6; a writeIndex behind the cursor wraps to a
    // huge count and is caught below.
    const uint32_t available = shm->writeIndex.load(std::memory_order_acquire) - read;
    if (available == 0)
        return false;
    // More than the ring holds, or more than the time granted allows: not a sound guest.
    if (available > shared::kRingSize || grantEvents + available > grantEventLimit) {
        ringCorrupt = true;
        return false;
    }
    const uint32_t n = std::min(available, limit);
    {
        std::lock_guard<std::mutex> lock(bql);
        dispatching.store(true, std::memory_order_relaxed);
        for (uint32_t i = 0; i < n; ++i) {
            // A copy: the guest may rewrite the slot while we look at it.
            const shared::Event e = shm->ring[(read + i) & (shared::kRingSize - 1)];
            dispatch(e);
        }
        dispatching.store(false, std::memory_order_relaxed);
    }
    // The cursor is kept privately, so a guest rewriting the shared readIndex cannot move it.
    readCursor = read + n;
    grantEvents += n;
    shm->readIndex.store(readCursor, std::memory_order_seq_cst);
    // The cheap load skips the exchange when nobody waits; exchange lets only one consumer pass
    // wake the producer per wait.
    if (shm->producerWaiting.load(std::memory_order_seq_cst)
        && shm->producerWaiting.exchange(0, std::memory_order_seq_cst)) {
        shm->spaceWord.fetch_add(1, std::memory_order_seq_cst);
        shared::futexWake(shm->spaceWord);
    }
    return true;
}

bool Machine::ringPending() const
{
    return !ringCorrupt && shm->writeIndex.load(std::memory_order_seq_cst) != readCursor;
}

bool Machine::guestRunning() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return guest > 0;
}

void Machine::drainEvents(int64_t wallDeadline)
{
    // Stops when nothing was delivered, the ring is corrupt, or the deadline passed; the deadline
    // is checked after a batch, so at least one batch is tried.
    while (deliverEvents(kBatch) && shared::monotonicNs() < wallDeadline) { }
}

void Machine::resetGuestState()
{
    shared::resetGuestState(*shm);
    // Re-synced from the block just reset, so the cursor and the shared index agree again.
    readCursor = shm->readIndex.load(std::memory_order_relaxed);
    ringCorrupt = false;
    grantEvents = 0;
    stampNs.store(-1, std::memory_order_relaxed);
    shm->forbiddenCall.store(0, std::memory_order_relaxed);
    shm->forbiddenArch.store(0, std::memory_order_relaxed);
}

void Machine::dispatch(const shared::Event &e)
{
    const PicsimlabCallbacks *cb = callbacks.load(std::memory_order_acquire);
    switch (e.type) {
    case shared::EventType::PinLevel:
        // Events for a GPIO with no emulator pin are dropped.
        if (cb && cb->pinValue && emulatorPin(e.b) > 0)
            cb->pinValue(emulatorPin(e.b), int32_t(e.value));
        break;
    case shared::EventType::PinDirection:
        if (cb && cb->pinDirection && emulatorPin(e.b) > 0)
            cb->pinDirection(emulatorPin(e.b), int32_t(e.value));
        break;
    case shared::EventType::UartByte:
        if (cb && cb->uartTx && e.a < shared::kUartCount)
            cb->uartTx(e.a, uint8_t(e.value));
        break;
    case shared::EventType::Time: {
        // Never back in time nor past the time granted.
        const int64_t floor = std::max<int64_t>(stampNs.load(std::memory_order_relaxed), 0);
        // Stamps only move forward and stay within the granted ceiling: with a stamp of 500 and a
        // ceiling of 800, an event at 300 gives 500 and one at 900 gives 800.
        stampNs.store(std::clamp(shared::eventTime(e), floor, std::max(floor, vclock->ceiling())),
                      std::memory_order_relaxed);
        break;
    }
    case shared::EventType::I2c: {
        // Without an i2cEvent callback the answer is 0; it is stored before the sequence word is
        // bumped, and the guest waiting on that word is woken.
        const uint8_t answer = cb && cb->i2cEvent ? cb->i2cEvent(e.a, uint8_t(e.value), e.b) : 0;
        shm->i2cAnswer.store(answer, std::memory_order_relaxed);
        shm->i2cAnswerSeq.fetch_add(1, std::memory_order_seq_cst);
        shared::futexWake(shm->i2cAnswerSeq);
        break;
    }
    }
}

} // namespace hb
