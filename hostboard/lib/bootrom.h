#pragma once

#include "bootimage.h"

#include <string>

namespace hb::rom {

// Reset causes, numbered as the ESP32 reports them.
enum class ResetReason { PowerOn = 1, Software = 12, Panic = 4, External = 16 };

// The first lines of every boot, before anything runs.
std::string banner(ResetReason reason);
// The loader's line for the image it found (after the banner).
std::string imageReport(const BootImage &image);
// The answer to an ESP32 application image, which this library cannot run.
std::string esp32ImageMessage(const BootImage &image);
// Panic report for a guest that ended on its own (waitpid status), "Rebooting..." included.
std::string panicReport(int waitStatus);

} // namespace hb::rom
