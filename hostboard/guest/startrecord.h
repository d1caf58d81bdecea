// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// What the emulator library hands a firmware at its start, besides its arguments: the
// descriptors it finds open, and the start record on kRecordFd, read and closed by the
// firmware's entry point (startguard.cpp) before anything else runs.

#include <cstdint>

namespace hb::start {

constexpr int kSharedFd = 3;  // the shared block (sharedstate.h)
constexpr int kFlashFd = 4;   // the flash image, read-write (absent without one)
constexpr int kRecordFd = 5;  // the start record, then closed

constexpr uint32_t kMagic = 0x56485352; // "VHSR"

// Followed by `count` classic BPF instructions (struct sock_filter, 8 bytes each): the
// system call filter the firmware loads. The same bytes for a 32-bit and a 64-bit firmware.
struct Record {
    uint32_t magic;
    uint32_t taskLimit; // RLIMIT_NPROC set first (inside the box only), 0: unchanged
    uint32_t count;
};
static_assert(sizeof(Record) == 12);

} // namespace hb::start
