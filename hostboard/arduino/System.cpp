// SPDX-License-Identifier: LGPL-2.1-or-later
// The IDF's system services: reset reason, restart, deep and light sleep, MAC addresses, chip
// information, heap figures, ROM printf, NVS initialisation and peripheral registers.

#include "Arduino.h"
#include "CoreNvs.h"
#include "CoreScheduler.h"
#include "esp_system.h"
#include "esp_sleep.h"
#include "nvs_flash.h"
#include "rom/ets_sys.h"
#include "rom/rtc.h"
#include "soc/soc.h"
#include "runtime.h"

#include <map>
#include <string>

namespace {

// Heap figures of a classroom sketch on the board: about 300 KB free of 360 KB. The host's
// allocations are not the board's, so the figures stay put.
constexpr uint32_t kFreeHeap = 300000;
constexpr uint32_t kMinimumFreeHeap = 290000;

const uint8_t kFactoryMac[6] = {0xA4, 0xCF, 0x12, 0x34, 0x56, 0x78};
uint8_t baseMac[6] = {0xA4, 0xCF, 0x12, 0x34, 0x56, 0x78};

shutdown_handler_t shutdownHandlers[5] = {};

// What the next deep or light sleep wakes on.
hb::SleepWakeups wakeups;

bool rtcGpio(int gpio)
{
    return gpio == 0 || gpio == 2 || gpio == 4 || (gpio >= 12 && gpio <= 15) || (gpio >= 25 && gpio <= 27)
        || (gpio >= 32 && gpio <= 39);
}

std::map<uint32_t, uint32_t> &registers()
{
    static std::map<uint32_t, uint32_t> values;
    return values;
}

} // namespace

extern "C" {

esp_reset_reason_t esp_reset_reason(void)
{
    return esp_reset_reason_t(hb::resetReason());
}

void esp_restart(void)
{
    for (shutdown_handler_t h : shutdownHandlers) {
        if (h)
            h();
    }
    hb::restart();
}

esp_err_t esp_register_shutdown_handler(shutdown_handler_t handler)
{
    for (shutdown_handler_t &h : shutdownHandlers) {
        if (h == handler)
            return ESP_ERR_INVALID_STATE;
    }
    for (shutdown_handler_t &h : shutdownHandlers) {
        if (!h) {
            h = handler;
            return ESP_OK;
        }
    }
    return ESP_ERR_NO_MEM;
}

esp_err_t esp_unregister_shutdown_handler(shutdown_handler_t handler)
{
    for (shutdown_handler_t &h : shutdownHandlers) {
        if (h == handler) {
            h = nullptr;
            return ESP_OK;
        }
    }
    return ESP_ERR_INVALID_STATE;
}

uint32_t esp_get_free_heap_size(void)
{
    return kFreeHeap;
}

uint32_t esp_get_free_internal_heap_size(void)
{
    return kFreeHeap;
}

uint32_t esp_get_minimum_free_heap_size(void)
{
    return kMinimumFreeHeap;
}

uint32_t esp_random(void)
{
    return hb::random32();
}

void esp_fill_random(void *buffer, size_t length)
{
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < length; i += 4) {
        const uint32_t r = hb::random32();
        for (size_t k = 0; k < 4 && i + k < length; ++k)
            bytes[i + k] = uint8_t(r >> (8 * k));
    }
}

void esp_system_abort(const char *details)
{
    ets_printf("\nabort() was called at PC 0x400d0000 on core %d: %s\n", int(xPortGetCoreID()),
               details ? details : "");
    std::abort();
}

// Sleep.

esp_err_t esp_sleep_enable_timer_wakeup(uint64_t timeUs)
{
    wakeups.timerUs = int64_t(timeUs & 0x7FFFFFFFFFFFFFFFULL);
    return ESP_OK;
}

esp_err_t esp_sleep_enable_ext0_wakeup(int gpio, int level)
{
    if (!rtcGpio(gpio) || (level != 0 && level != 1))
        return ESP_ERR_INVALID_ARG;
    wakeups.ext0Gpio = gpio;
    wakeups.ext0Level = level;
    return ESP_OK;
}

esp_err_t esp_sleep_enable_ext1_wakeup(uint64_t mask, esp_sleep_ext1_wakeup_mode_t mode)
{
    for (int gpio = 0; gpio < 64; ++gpio) {
        if ((mask >> gpio & 1) && !rtcGpio(gpio))
            return ESP_ERR_INVALID_ARG;
    }
    wakeups.ext1Mask = mask;
    wakeups.ext1Mode = mode == ESP_EXT1_WAKEUP_ANY_HIGH ? 1 : 0;
    return ESP_OK;
}

esp_err_t esp_sleep_disable_wakeup_source(esp_sleep_source_t source)
{
    switch (source) {
    case ESP_SLEEP_WAKEUP_ALL:
        wakeups = hb::SleepWakeups();
        return ESP_OK;
    case ESP_SLEEP_WAKEUP_TIMER:
        wakeups.timerUs = -1;
        return ESP_OK;
    case ESP_SLEEP_WAKEUP_EXT0:
        wakeups.ext0Gpio = -1;
        return ESP_OK;
    case ESP_SLEEP_WAKEUP_EXT1:
        wakeups.ext1Mask = 0;
        return ESP_OK;
    default:
        return ESP_ERR_INVALID_STATE;
    }
}

esp_err_t esp_sleep_pd_config(esp_sleep_pd_domain_t domain, esp_sleep_pd_option_t option)
{
    return domain < ESP_PD_DOMAIN_MAX && option <= ESP_PD_OPTION_AUTO ? ESP_OK : ESP_ERR_INVALID_ARG;
}

esp_sleep_wakeup_cause_t esp_sleep_get_wakeup_cause(void)
{
    return esp_sleep_wakeup_cause_t(hb::wakeupCause());
}

uint64_t esp_sleep_get_ext1_wakeup_status(void)
{
    return hb::wakeupCause() == ESP_SLEEP_WAKEUP_EXT1 ? hb::wakeupPins() : 0;
}

void esp_deep_sleep_start(void)
{
    hb::deepSleep(wakeups);
}

void esp_deep_sleep(uint64_t timeUs)
{
    esp_sleep_enable_timer_wakeup(timeUs);
    esp_deep_sleep_start();
}

// Light sleep: the CPU stops until a wake-up, then the firmware goes on (tasks and timers
// stand still meanwhile, as the board's do). Without any wake-up it returns at once with an error.
esp_err_t esp_light_sleep_start(void)
{
    const bool pins = wakeups.ext0Gpio >= 0 || wakeups.ext1Mask != 0;
    if (wakeups.timerUs < 0 && !pins)
        return ESP_ERR_INVALID_STATE;
    const uint64_t start = hb::micros();
    auto pinDue = [] {
        if (wakeups.ext0Gpio >= 0 && int(hb::digitalRead(wakeups.ext0Gpio)) == wakeups.ext0Level)
            return true;
        if (wakeups.ext1Mask == 0)
            return false;
        bool any = false, all = true;
        for (int gpio = 0; gpio < 40; ++gpio) {
            if (wakeups.ext1Mask >> gpio & 1) {
                const bool high = hb::digitalRead(gpio);
                any = any || high;
                all = all && !high;
            }
        }
        return wakeups.ext1Mode ? any : all;
    };
    for (;;) {
        if (pins && pinDue())
            return ESP_OK;
        const uint64_t elapsed = hb::micros() - start;
        if (wakeups.timerUs >= 0 && elapsed >= uint64_t(wakeups.timerUs))
            return ESP_OK;
        uint64_t step = 1000;
        if (wakeups.timerUs >= 0)
            step = std::min<uint64_t>(step, uint64_t(wakeups.timerUs) - elapsed);
        hb::delayMicroseconds(pins ? step : uint64_t(wakeups.timerUs) - elapsed);
    }
}

// MAC addresses.

esp_err_t esp_efuse_mac_get_default(uint8_t *mac)
{
    if (!mac)
        return ESP_ERR_INVALID_ARG;
    std::memcpy(mac, kFactoryMac, 6);
    return ESP_OK;
}

esp_err_t esp_base_mac_addr_get(uint8_t *mac)
{
    if (!mac)
        return ESP_ERR_INVALID_ARG;
    std::memcpy(mac, baseMac, 6);
    return ESP_OK;
}

esp_err_t esp_base_mac_addr_set(const uint8_t *mac)
{
    if (!mac || (mac[0] & 0x01))
        return ESP_ERR_INVALID_ARG;
    std::memcpy(baseMac, mac, 6);
    return ESP_OK;
}

esp_err_t esp_derive_local_mac(uint8_t *localMac, const uint8_t *universalMac)
{
    if (!localMac || !universalMac)
        return ESP_ERR_INVALID_ARG;
    std::memcpy(localMac, universalMac, 6);
    localMac[0] = uint8_t((universalMac[0] | 0x02) ^ 0x04);
    return ESP_OK;
}

esp_err_t esp_read_mac(uint8_t *mac, esp_mac_type_t type)
{
    if (!mac)
        return ESP_ERR_INVALID_ARG;
    std::memcpy(mac, baseMac, 6);
    switch (type) {
    case ESP_MAC_WIFI_STA:
    case ESP_MAC_BASE:
        return ESP_OK;
    case ESP_MAC_WIFI_SOFTAP:
    case ESP_MAC_BT:
    case ESP_MAC_ETH:
        mac[5] = uint8_t(mac[5] + int(type));
        return ESP_OK;
    case ESP_MAC_EFUSE_FACTORY:
        std::memcpy(mac, kFactoryMac, 6);
        return ESP_OK;
    default:
        return ESP_ERR_NOT_SUPPORTED;
    }
}

void velorin_chip_info(esp_chip_model_t *model, uint32_t *features, uint8_t *cores, uint16_t *revision)
{
    *model = CHIP_ESP32;
    *features = CHIP_FEATURE_WIFI_BGN | CHIP_FEATURE_BLE | CHIP_FEATURE_BT;
    *cores = 2;
    *revision = 100;  // v1.0: ESP.getChipRevision() says 1
}

// ROM.

int ets_printf(const char *format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return n;
    if (size_t(n) < sizeof small) {
        hb::consoleWrite(small, size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    hb::consoleWrite(big.data(), size_t(n));
    return n;
}

void ets_delay_us(uint32_t us)
{
    hb::delayMicroseconds(us);
}

uint32_t ets_get_cpu_frequency(void)
{
    return 240;
}

void ets_update_cpu_frequency(uint32_t) {}

RESET_REASON rtc_get_reset_reason(int)
{
    switch (hb::resetReason()) {
    case ESP_RST_SW:
    case ESP_RST_PANIC:
    case ESP_RST_TASK_WDT:
        return SW_CPU_RESET;
    case ESP_RST_DEEPSLEEP:
        return DEEPSLEEP_RESET;
    default:
        return POWERON_RESET;
    }
}

WAKEUP_REASON rtc_get_wakeup_cause(void)
{
    switch (hb::wakeupCause()) {
    case ESP_SLEEP_WAKEUP_EXT0: return EXT_EVENT0_TRIG;
    case ESP_SLEEP_WAKEUP_EXT1: return EXT_EVENT1_TRIG;
    case ESP_SLEEP_WAKEUP_TIMER: return TIMER_EXPIRE;
    default: return NO_SLEEP;
    }
}

// NVS: the partition is open from boot on.

esp_err_t nvs_flash_init(void)
{
    return ESP_OK;
}

esp_err_t nvs_flash_init_partition(const char *label)
{
    return label && std::string(label) == "nvs" ? ESP_OK : ESP_ERR_NOT_FOUND;
}

esp_err_t nvs_flash_deinit(void)
{
    return ESP_OK;
}

esp_err_t nvs_flash_erase(void)
{
    return velorin::nvs::eraseAll() ? ESP_OK : ESP_FAIL;
}

esp_err_t nvs_flash_erase_partition(const char *label)
{
    return nvs_flash_init_partition(label) == ESP_OK ? nvs_flash_erase() : ESP_ERR_NOT_FOUND;
}

// Registers: kept as written.

uint32_t velorin_reg_read(uint32_t address)
{
    const auto it = registers().find(address);
    return it == registers().end() ? 0 : it->second;
}

void velorin_reg_write(uint32_t address, uint32_t value)
{
    registers()[address] = value;
}

} // extern "C"
