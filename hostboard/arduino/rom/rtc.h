// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The ROM's reset causes per CPU, as the boot banner prints them (rst:0x...).

#include <cstdint>

extern "C" {

// The values are the raw reset codes, so the gaps are real: 2 has no name here, and any code read
// back outside 0..16 matches no enumerator.
typedef enum {
    NO_MEAN = 0,
    POWERON_RESET = 1,
    SW_RESET = 3,
    OWDT_RESET = 4,
    DEEPSLEEP_RESET = 5,
    SDIO_RESET = 6,
    TG0WDT_SYS_RESET = 7,
    TG1WDT_SYS_RESET = 8,
    RTCWDT_SYS_RESET = 9,
    INTRUSION_RESET = 10,
    TGWDT_CPU_RESET = 11,
    SW_CPU_RESET = 12,
    RTCWDT_CPU_RESET = 13,
    EXT_CPU_RESET = 14,
    RTCWDT_BROWN_OUT_RESET = 15,
    RTCWDT_RTC_RESET = 16,
} RESET_REASON;

// Each cause is its own bit, so several can be reported at once; NO_SLEEP is the empty set.
typedef enum {
    NO_SLEEP = 0,
    EXT_EVENT0_TRIG = 1 << 0,
    EXT_EVENT1_TRIG = 1 << 1,
    GPIO_TRIG = 1 << 2,
    TIMER_EXPIRE = 1 << 3,
    SDIO_TRIG = 1 << 4,
    MAC_TRIG = 1 << 5,
    UART0_TRIG = 1 << 6,
    UART1_TRIG = 1 << 7,
    TOUCH_TRIG = 1 << 8,
    SAR_TRIG = 1 << 9,
    BT_TRIG = 1 << 10,
} WAKEUP_REASON;

RESET_REASON rtc_get_reset_reason(int cpu);
// Test the result with & against a single cause, not with ==, because more than one bit may be
// set.
WAKEUP_REASON rtc_get_wakeup_cause(void);

} // extern "C"
