// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The board's MAC addresses: the factory one burnt in eFuse (A4:CF:12:34:56:78) and the
// ones derived from it, one more per interface as the IDF does (four universal addresses).

#include <cstdint>

#include "esp_err.h"

extern "C" {

typedef enum {
    ESP_MAC_WIFI_STA,
    ESP_MAC_WIFI_SOFTAP,
    ESP_MAC_BT,
    ESP_MAC_ETH,
    ESP_MAC_IEEE802154,
    ESP_MAC_BASE,
    ESP_MAC_EFUSE_FACTORY,
    ESP_MAC_EFUSE_CUSTOM,
    ESP_MAC_EFUSE_EXT,
} esp_mac_type_t;

esp_err_t esp_read_mac(uint8_t *mac, esp_mac_type_t type);
esp_err_t esp_efuse_mac_get_default(uint8_t *mac);
esp_err_t esp_base_mac_addr_get(uint8_t *mac);
esp_err_t esp_base_mac_addr_set(const uint8_t *mac);
esp_err_t esp_derive_local_mac(uint8_t *localMac, const uint8_t *universalMac);

} // extern "C"
