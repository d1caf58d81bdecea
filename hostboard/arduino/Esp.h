// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <cstdint>

#include "esp_system.h"

// Chip services of the ESP32 core that a firmware of this board uses.
class EspClass
{
public:
    [[noreturn]] void restart();
    uint32_t getFreeHeap() const { return 300000; }
    uint32_t getHeapSize() const { return 360000; }
    const char *getChipModel() const { return "ESP32-D0WDQ6"; }
    uint8_t getChipRevision() const { return 1; }
    uint8_t getChipCores() const { return 2; }
    uint32_t getCpuFreqMHz() const { return 240; }
    uint32_t getFlashChipSize() const { return 4 * 1024 * 1024; }
    const char *getSdkVersion() const { return "velorin-host"; }
    // The factory MAC A4:CF:12:34:56:78, its first byte lowest, as the core packs it.
    uint64_t getEfuseMac() const { return 0x000078563412CFA4ULL; }
};

extern EspClass ESP;
