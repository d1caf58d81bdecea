#pragma once

#include "bootimage.h"

#include <string>

namespace hb::rom {

enum class ResetReason { PowerOn, Software, Panic, External };

// The first lines of every boot, before anything runs.
std::string banner(ResetReason reason);
// The loader's line for the image it found (after the banner).
std::string imageReport(const BootImage &image);
// The answer to an ESP32 application image, which this library cannot run.
std::string esp32ImageMessage(const BootImage &image);
// Panic report for a guest that ended on its own (waitpid status), "Rebooting..." included.
std::string panicReport(int waitStatus);

} // namespace hb::rom
