// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bootimage.h"
#include "sharedstate.h"

#include <string>

namespace hb::rom {

// TaskWatchdog is a panic the task watchdog caused; DeepSleep the end of a deep sleep.
enum class ResetReason { PowerOn, Software, Panic, External, DeepSleep, TaskWatchdog };

// The reset as the firmware's esp_reset_reason() names it (esp_reset_reason_t).
uint32_t espResetReason(ResetReason reason);

// The first lines of every boot, before anything runs.
std::string banner(ResetReason reason);
// The loader's line for the image it found (after the banner).
std::string imageReport(const BootImage &image);
// The answer to an ESP32 application image, which this library cannot run.
std::string esp32ImageMessage(const BootImage &image);
// Panic report for a guest that ended on its own (waitpid status), "Rebooting..." included.
// A memory fault is a load or a store as the guest reported it (a load when unknown). The
// sketch's setup() and loop() run on core 1, as on the board.
std::string panicReport(int waitStatus, shared::FaultAccess access = shared::FaultAccess::Unknown);

} // namespace hb::rom
