// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Internal to the host core: how deep the tasks' stacks were used, found from the paint
// their unused part keeps (as FreeRTOS finds its high-water marks).

#include <cstddef>
#include <cstdint>

#include "freertos/FreeRTOS.h"

namespace velorin {

// Fills the part of a new task's stack [stack, stack + size) that its code will use.
void paintTaskStack(void *stack, size_t size);
// The least free stack the task ever had, in bytes of the board's (ESP32 stack depths are in
// bytes): its requested size less the deepest use seen, scaled to the board's 32-bit frames.
uint32_t stackHighWater(TaskHandle_t task);

} // namespace velorin
