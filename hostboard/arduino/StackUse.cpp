// SPDX-License-Identifier: LGPL-2.1-or-later
#include "CoreStack.h"

#include "TaskKernel.h"
#include "runtime.h"

#include <cstring>

namespace velorin {

namespace {

// The top of a task's stack that is painted and searched: more than any board task uses.
constexpr size_t kPainted = 64 * 1024;
// Host frames of a 64-bit build hold twice the bytes of the board's (pointers, saved registers).
constexpr uint32_t kHostBytesPerBoardByte = sizeof(void *) / 4;

// Word by word: a byte of an address (random from run to run) may equal the paint, four in a
// row do not, so that the figure is the same at every run.
size_t deepestUse(const uint8_t *low, const uint8_t *high)
{
    constexpr uint32_t kPaintWord = 0x01010101u * hb::kStackPaint;
    const uint8_t *p = low + (4 - reinterpret_cast<uintptr_t>(low) % 4) % 4;
    for (; p + 4 <= high; p += 4) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        if (word != kPaintWord)
            break;
    }
    return size_t(high - p);
}

} // namespace

void paintTaskStack(void *stack, size_t size)
{
    const size_t n = size < kPainted ? size : kPainted;
    std::memset(static_cast<uint8_t *>(stack) + size - n, hb::kStackPaint, n);
}

uint32_t stackHighWater(TaskHandle_t task)
{
    const uint8_t *low = nullptr;
    const uint8_t *high = nullptr;
    if (task->stack) {
        high = static_cast<const uint8_t *>(task->stack) + task->stackSize;
        low = high - (task->stackSize < kPainted ? task->stackSize : kPainted);
    } else {
        hb::loopStackPainted(&low, &high);
    }
    if (!low)
        return task->requestedStack / 2;
    const size_t used = deepestUse(low, high) / kHostBytesPerBoardByte;
    return used < task->requestedStack ? uint32_t(task->requestedStack - used) : 0;
}

} // namespace velorin
