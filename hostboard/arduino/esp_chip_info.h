// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// What the chip says of itself: an ESP32 (D0WDQ6, revision 1) with two cores, Wi-Fi and
// Bluetooth. The revision is a number in 2.x, major * 100 + minor from 3.x on, as each IDF has it.

#include <cstdint>

extern "C" {

typedef enum {
    CHIP_ESP32 = 1,
    CHIP_ESP32S2 = 2,
    CHIP_ESP32S3 = 9,
    CHIP_ESP32C3 = 5,
    CHIP_ESP32C2 = 12,
    CHIP_ESP32C6 = 13,
    CHIP_ESP32H2 = 16,
} esp_chip_model_t;

#define CHIP_FEATURE_EMB_FLASH (1UL << 0)
#define CHIP_FEATURE_WIFI_BGN (1UL << 1)
#define CHIP_FEATURE_BLE (1UL << 4)
#define CHIP_FEATURE_BT (1UL << 5)
#define CHIP_FEATURE_IEEE802154 (1UL << 6)
#define CHIP_FEATURE_EMB_PSRAM (1UL << 7)

#if VELORIN_ARDUINO_CORE == 2
typedef struct {
    esp_chip_model_t model;
    uint32_t features;
    uint8_t cores;
    uint8_t revision;
} esp_chip_info_t;
#else
typedef struct {
    esp_chip_model_t model;
    uint32_t features;
    uint16_t revision;
    uint8_t cores;
} esp_chip_info_t;
#endif

void velorin_chip_info(esp_chip_model_t *model, uint32_t *features, uint8_t *cores, uint16_t *revision);
inline void esp_chip_info(esp_chip_info_t *info)
{
    esp_chip_model_t model;
    uint32_t features;
    uint8_t cores;
    uint16_t revision;
    velorin_chip_info(&model, &features, &cores, &revision);
    info->model = model;
    info->features = features;
    info->cores = cores;
#if VELORIN_ARDUINO_CORE == 2
    info->revision = uint8_t(revision / 100);
#else
    info->revision = revision;
#endif
}

} // extern "C"
