// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The task watchdog of the IDF. It runs from boot (5 s, a panic when it triggers: the core's
// sdkconfig.h); each subscribed task calls esp_task_wdt_reset() in time, or the watchdog prints
// the board's report ("E (...) task_wdt: Task watchdog got triggered...") and, with a panic,
// the board reboots with esp_reset_reason() ESP_RST_TASK_WDT. The idle tasks are not watched.
// 2.x (IDF 4.4): esp_task_wdt_init(seconds, panic) reconfigures the running watchdog;
// 3.x (IDF 5): esp_task_wdt_init(&config) answers ESP_ERR_INVALID_STATE while it runs, use
// esp_task_wdt_reconfigure() or esp_task_wdt_deinit() first.

#include <cstdint>

#include "esp_err.h"
#include "freertos/FreeRTOS.h"

extern "C" {

esp_err_t velorin_twdt_init(uint32_t timeoutMs, bool panic, int generation, bool reconfigure);
esp_err_t velorin_twdt_deinit(int generation);
esp_err_t velorin_twdt_add(TaskHandle_t task, const char *user, void **userHandle, int generation);
esp_err_t velorin_twdt_reset(void *userHandle, int generation);
esp_err_t velorin_twdt_delete(TaskHandle_t task, void *userHandle, int generation);
esp_err_t velorin_twdt_status(TaskHandle_t task);

#if VELORIN_ARDUINO_CORE == 2
inline esp_err_t esp_task_wdt_init(uint32_t timeoutSeconds, bool panic)
{
    return velorin_twdt_init(timeoutSeconds * 1000, panic, 2, true);
}
#define VELORIN_TWDT_GENERATION 2
#else
typedef struct {
    uint32_t timeout_ms;
    uint32_t idle_core_mask;
    bool trigger_panic;
} esp_task_wdt_config_t;
typedef struct esp_task_wdt_user_handle_s *esp_task_wdt_user_handle_t;

inline esp_err_t esp_task_wdt_init(const esp_task_wdt_config_t *config)
{
    return config ? velorin_twdt_init(config->timeout_ms, config->trigger_panic, 3, false) : ESP_ERR_INVALID_ARG;
}
inline esp_err_t esp_task_wdt_reconfigure(const esp_task_wdt_config_t *config)
{
    return config ? velorin_twdt_init(config->timeout_ms, config->trigger_panic, 3, true) : ESP_ERR_INVALID_ARG;
}
inline esp_err_t esp_task_wdt_add_user(const char *userName, esp_task_wdt_user_handle_t *userHandle)
{
    return velorin_twdt_add(nullptr, userName, reinterpret_cast<void **>(userHandle), 3);
}
inline esp_err_t esp_task_wdt_reset_user(esp_task_wdt_user_handle_t userHandle)
{
    return userHandle ? velorin_twdt_reset(userHandle, 3) : ESP_ERR_INVALID_ARG;
}
inline esp_err_t esp_task_wdt_delete_user(esp_task_wdt_user_handle_t userHandle)
{
    return userHandle ? velorin_twdt_delete(nullptr, userHandle, 3) : ESP_ERR_INVALID_ARG;
}
#define VELORIN_TWDT_GENERATION 3
#endif

inline esp_err_t esp_task_wdt_deinit(void)
{
    return velorin_twdt_deinit(VELORIN_TWDT_GENERATION);
}
inline esp_err_t esp_task_wdt_add(TaskHandle_t task)
{
    return velorin_twdt_add(task, nullptr, nullptr, VELORIN_TWDT_GENERATION);
}
inline esp_err_t esp_task_wdt_reset(void)
{
    return velorin_twdt_reset(nullptr, VELORIN_TWDT_GENERATION);
}
inline esp_err_t esp_task_wdt_delete(TaskHandle_t task)
{
    return velorin_twdt_delete(task, nullptr, VELORIN_TWDT_GENERATION);
}
inline esp_err_t esp_task_wdt_status(TaskHandle_t task)
{
    return velorin_twdt_status(task);
}

} // extern "C"
