// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// RTC control registers; the brown-out detector's is the one sketches write (to turn it off).

#include "soc.h"

#define RTC_CNTL_OPTIONS0_REG (DR_REG_RTCCNTL_BASE + 0x0)
#define RTC_CNTL_BROWN_OUT_REG (DR_REG_RTCCNTL_BASE + 0xd4)
#define RTC_CNTL_BROWN_OUT_ENA (BIT(30))
#define RTC_CNTL_STORE0_REG (DR_REG_RTCCNTL_BASE + 0x4c)
#define RTC_CNTL_STORE1_REG (DR_REG_RTCCNTL_BASE + 0x50)
#define RTC_CNTL_STORE2_REG (DR_REG_RTCCNTL_BASE + 0x54)
#define RTC_CNTL_STORE3_REG (DR_REG_RTCCNTL_BASE + 0x58)
