// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Placement attributes of the IDF. RTC_DATA_ATTR variables keep their value through a deep
// sleep (initialised again at any other reset), RTC_NOINIT_ATTR ones through every reset but
// a power-on; the guest runtime keeps both sections across the reboot.

#ifndef IRAM_ATTR
#define IRAM_ATTR
#endif
#ifndef DRAM_ATTR
#define DRAM_ATTR
#endif
#define RTC_DATA_ATTR __attribute__((section("rtc_data")))
#define RTC_FAST_ATTR RTC_DATA_ATTR
#define RTC_SLOW_ATTR RTC_DATA_ATTR
#define RTC_RODATA_ATTR
#define RTC_NOINIT_ATTR __attribute__((section("rtc_noinit")))
#define RTC_IRAM_ATTR
#define WORD_ALIGNED_ATTR __attribute__((aligned(4)))
#define NOINIT_ATTR
#define EXT_RAM_ATTR
#define EXT_RAM_BSS_ATTR
#define IRAM_DATA_ATTR
#define IRAM_BSS_ATTR
#define DMA_ATTR WORD_ALIGNED_ATTR DRAM_ATTR
#define FORCE_INLINE_ATTR static inline __attribute__((always_inline))
