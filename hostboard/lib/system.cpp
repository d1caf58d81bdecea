// SPDX-License-Identifier: GPL-3.0-or-later
// What a firmware asks of its next boot: a restart, a deep sleep ended by a timer or a pin,
// a reset by the task watchdog. The request is the guest's: checked before use.

#include "machine.h"

#include <algorithm>

namespace hb {

namespace {

// The pins of the RTC domain, the only ones that wake the ESP32 from deep sleep.
constexpr uint64_t kRtcGpios = (1ULL << 0) | (1ULL << 2) | (1ULL << 4) | (0xFULL << 12) | (0x7ULL << 25)
                               | (0xFFULL << 32);
// Longer timer wake-ups are taken as none (the RTC timer counts 48 bits of 150 kHz).
constexpr int64_t kLongestSleepUs = int64_t(1) << 40;

bool rtcGpio(int64_t gpio)
{
    return gpio >= 0 && gpio < shared::kGpioCount && (kRtcGpios >> gpio & 1);
}

} // namespace

void Machine::prepareBootRecord(rom::ResetReason reason)
{
    shared::SystemRecord &s = shm->system;
    s.resetReason = rom::espResetReason(reason);
    // A deep sleep no pin ended was ended by its timer.
    s.wakeupCause = reason == rom::ResetReason::DeepSleep ? (wakeCause ? wakeCause : 4) : 0;
    s.wakeupPins = reason == rom::ResetReason::DeepSleep ? wakePins : 0;
    s.exitRequest = uint32_t(shared::ExitRequest::Restart);
    // Power coming back (or another firmware) leaves nothing in the RTC memory.
    if (reason == rom::ResetReason::PowerOn) {
        s.rtcDataSize = 0;
        s.rtcNoinitSize = 0;
    }
    sleeping = false;
    wakeCause = 0;
    wakePins = 0;
}

void Machine::guestRestarted()
{
    // A copy: nothing the guest left is read twice.
    const shared::SystemRecord request = shm->system;
    switch (shared::ExitRequest(request.exitRequest)) {
    case shared::ExitRequest::DeepSleep:
        enterDeepSleep(request);
        return;
    case shared::ExitRequest::TaskWatchdog:
        // The watchdog's lines and the abort are the firmware's; the reboot is a panic's.
        print("\r\nRebooting...\r\n");
        rebootAfterPanic(rom::ResetReason::TaskWatchdog);
        return;
    case shared::ExitRequest::Restart:
        break;
    }
    boot(rom::ResetReason::Software);
}

void Machine::enterDeepSleep(const shared::SystemRecord &request)
{
    // The chip sleeps: its outputs let go, as at a reset.
    releaseDrivenPins();
    resetGuestState();
    sleeping = true;
    wakeCause = 0;
    wakePins = 0;
    sleepExt0Gpio = rtcGpio(request.ext0Gpio) ? request.ext0Gpio : -1;
    sleepExt0Level = request.ext0Level != 0;
    sleepExt1Mask = request.ext1Mask & kRtcGpios;
    sleepExt1AnyHigh = request.ext1Mode != 0;
    pendingReason = rom::ResetReason::DeepSleep;
    rebootAt = -1;
    if (request.timerUs >= 0 && request.timerUs <= kLongestSleepUs)
        rebootAt = vclock->now() + request.timerUs * 1000;
    // A level already there wakes the chip at once.
    if (wakePinsDue())
        rebootAt = vclock->now();
}

bool Machine::inputHigh(int gpio) const
{
    // An undriven pin reads low, IO0 high (the board's pull-up on the BOOT strap).
    if (!shm->inputDriven[gpio].load(std::memory_order_acquire))
        return gpio == 0;
    return shm->inputLevel[gpio].load(std::memory_order_acquire) != 0;
}

bool Machine::wakePinsDue()
{
    if (!sleeping)
        return false;
    if (sleepExt0Gpio >= 0 && inputHigh(sleepExt0Gpio) == sleepExt0Level) {
        wakeCause = 2;  // ESP_SLEEP_WAKEUP_EXT0
        return true;
    }
    if (sleepExt1Mask == 0)
        return false;
    uint64_t high = 0;
    for (int gpio = 0; gpio < shared::kGpioCount; ++gpio) {
        if ((sleepExt1Mask >> gpio & 1) && inputHigh(gpio))
            high |= 1ULL << gpio;
    }
    const bool due = sleepExt1AnyHigh ? high != 0 : high == 0;
    if (due) {
        wakeCause = 3;  // ESP_SLEEP_WAKEUP_EXT1
        wakePins = sleepExt1AnyHigh ? high : sleepExt1Mask;
    }
    return due;
}

void Machine::wakeFromSleepIfDue(int64_t now)
{
    if (sleeping && wakePinsDue())
        rebootAt = now;
}

} // namespace hb
