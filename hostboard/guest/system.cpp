// SPDX-License-Identifier: LGPL-2.1-or-later
// Resets the firmware asks for (restart, deep sleep, task watchdog), what the board says of
// the reset that started it, and the RTC memory kept across them. RTC_DATA_ATTR variables
// live in the section "rtc_data", RTC_NOINIT_ATTR ones in "rtc_noinit" (arduino/esp_attr.h).

#include "guestlink.h"
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Bounds of the RTC sections, set by the linker when the firmware has such variables.
extern "C" {
extern char __start_rtc_data[] __attribute__((weak));
extern char __stop_rtc_data[] __attribute__((weak));
extern char __start_rtc_noinit[] __attribute__((weak));
extern char __stop_rtc_noinit[] __attribute__((weak));
}

namespace hb {

namespace {

constexpr uint32_t kPowerOn = 1;   // ESP_RST_POWERON
constexpr uint32_t kDeepSleep = 8;  // ESP_RST_DEEPSLEEP

shared::SystemRecord bootRecord {};  // as the board left it for this boot (RTC memory aside)

uint32_t sectionSize(const char *start, const char *stop)
{
    return start && stop && stop > start ? uint32_t(stop - start) : 0;
}

// Keeps the RTC memory in the board's record: the RTC_DATA_ATTR part only for a deep sleep.
void saveRtc(bool withData)
{
    shared::SystemRecord &s = guest::block().system;
    const uint32_t data = withData ? sectionSize(__start_rtc_data, __stop_rtc_data) : 0;
    const uint32_t noinit = sectionSize(__start_rtc_noinit, __stop_rtc_noinit);
    if (data + noinit > shared::kRtcMemorySize) {
        s.rtcDataSize = 0;
        s.rtcNoinitSize = 0;
        return;
    }
    if (data)
        std::memcpy(s.rtcMemory, __start_rtc_data, data);
    if (noinit)
        std::memcpy(s.rtcMemory + data, __start_rtc_noinit, noinit);
    s.rtcDataSize = data;
    s.rtcNoinitSize = noinit;
}

[[noreturn]] void exitFor(shared::ExitRequest request)
{
    std::fflush(nullptr);
    guest::block().system.exitRequest = uint32_t(request);
    _exit(shared::kRestartExitStatus);
}

} // namespace

namespace guest {

void restoreRtc()
{
    shared::SystemRecord &s = block().system;
    bootRecord.resetReason = s.resetReason;
    bootRecord.wakeupCause = s.wakeupCause;
    bootRecord.wakeupPins = s.wakeupPins;
    const uint32_t data = sectionSize(__start_rtc_data, __stop_rtc_data);
    const uint32_t noinit = sectionSize(__start_rtc_noinit, __stop_rtc_noinit);
    // Only what this very firmware left, sizes and all; the RTC_NOINIT_ATTR part follows the
    // RTC_DATA_ATTR one when that was kept.
    const bool fits = uint64_t(s.rtcDataSize) + s.rtcNoinitSize <= shared::kRtcMemorySize;
    if (fits && data && s.rtcDataSize == data && s.resetReason == kDeepSleep)
        std::memcpy(__start_rtc_data, s.rtcMemory, data);
    if (fits && noinit && s.rtcNoinitSize == noinit && s.resetReason != kPowerOn)
        std::memcpy(__start_rtc_noinit, s.rtcMemory + s.rtcDataSize, noinit);
    // Consumed: a crash keeps nothing of it.
    s.rtcDataSize = 0;
    s.rtcNoinitSize = 0;
}

} // namespace guest

uint32_t resetReason()
{
    return bootRecord.resetReason;
}

uint32_t wakeupCause()
{
    return bootRecord.wakeupCause;
}

uint64_t wakeupPins()
{
    return bootRecord.wakeupPins;
}

void restart()
{
    saveRtc(false);
    exitFor(shared::ExitRequest::Restart);
}

void deepSleep(const SleepWakeups &w)
{
    shared::SystemRecord &s = guest::block().system;
    s.timerUs = w.timerUs;
    s.ext0Gpio = w.ext0Gpio;
    s.ext0Level = uint32_t(w.ext0Level);
    s.ext1Mask = w.ext1Mask;
    s.ext1Mode = uint32_t(w.ext1Mode);
    saveRtc(true);
    exitFor(shared::ExitRequest::DeepSleep);
}

void watchdogReset()
{
    saveRtc(false);
    exitFor(shared::ExitRequest::TaskWatchdog);
}

} // namespace hb
