// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// attachInterrupt() with any callable (std::bind, a lambda with captures), as the core's
// FunctionalInterrupt.h; a sketch includes it on its own.

#include <cstdint>
#include <functional>

struct InterruptArgStructure {
    std::function<void(void)> interruptFunction;
};

void attachInterrupt(uint8_t pin, std::function<void(void)> intRoutine, int mode);
