// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// System services of the IDF: restart, reset reason, heap figures.

#include <cstddef>
#include <cstdint>

#include "esp_err.h"
#include "esp_mac.h"
#include "esp_chip_info.h"
#include "esp_attr.h"

extern "C" {

typedef enum {
    ESP_RST_UNKNOWN,
    ESP_RST_POWERON,
    ESP_RST_EXT,
    ESP_RST_SW,
    ESP_RST_PANIC,
    ESP_RST_INT_WDT,
    ESP_RST_TASK_WDT,
    ESP_RST_WDT,
    ESP_RST_DEEPSLEEP,
    ESP_RST_BROWNOUT,
    ESP_RST_SDIO,
} esp_reset_reason_t;

typedef void (*shutdown_handler_t)(void);

// The reset that started this boot. The reset button of an ESP32 board is a power-on to the chip.
esp_reset_reason_t esp_reset_reason(void);
[[noreturn]] void esp_restart(void);
// Handlers run by esp_restart() before the reset (at most five, as the IDF).
esp_err_t esp_register_shutdown_handler(shutdown_handler_t handler);
esp_err_t esp_unregister_shutdown_handler(shutdown_handler_t handler);
uint32_t esp_get_free_heap_size(void);
uint32_t esp_get_free_internal_heap_size(void);
uint32_t esp_get_minimum_free_heap_size(void);
inline const char *esp_get_idf_version(void)
{
#if VELORIN_ARDUINO_CORE == 2
    return "v4.4.7";
#else
    return "v5.1.4";
#endif
}
uint32_t esp_random(void);
void esp_fill_random(void *buffer, size_t length);
[[noreturn]] void esp_system_abort(const char *details);

} // extern "C"
