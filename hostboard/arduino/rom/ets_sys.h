// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// ROM services: printf straight to the console UART (unbuffered, '\n' as "\r\n"), busy waits.

#include <cstdint>

extern "C" {

typedef enum { ETS_OK = 0, ETS_FAILED = 1, ETS_PENDING = 2, ETS_BUSY = 3, ETS_CANCEL = 4 } ETS_STATUS;
typedef ETS_STATUS STATUS;

int ets_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ets_delay_us(uint32_t us);
uint32_t ets_get_cpu_frequency(void);
void ets_update_cpu_frequency(uint32_t ticksPerUs);

} // extern "C"

#define esp_rom_printf ets_printf
#define esp_rom_delay_us ets_delay_us
