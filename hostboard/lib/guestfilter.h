// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system call filters a firmware runs under, built here on the trusted side (libseccomp)
// and handed over as classic BPF: the box's launcher installs one before it runs the
// firmware, the firmware's entry point another before its first instruction of C library
// or sketch code (see guest/startguard.cpp). A call outside the filters traps: the firmware
// records its number in the shared block and ends with SIGSYS.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hb::filter {

// How the firmware calls the kernel: what its executable was built for.
enum class Convention { X86_64, X86 };

enum class Stage {
    // Installed by the box's launcher (bwrap --seccomp) before it runs the firmware: the
    // firmware's calls, what its entry point needs (its SIGSYS handler, the task limit, the
    // second filter) and, on x86_64, what the launcher itself calls after installing it.
    Launcher,
    // Loaded by the firmware's entry point: the firmware's calls only.
    Firmware,
};

struct Request {
    Convention convention = Convention::X86_64;
    Stage stage = Stage::Firmware;
    // The process the firmware may signal (itself: abort(), raise()), as it sees its own
    // number; 0: any.
    pid_t self = 0;
};

// The filter as BPF instructions (struct sock_filter), empty when libseccomp failed.
std::vector<uint8_t> build(const Request &request);

// The name of a system call of the given convention (AUDIT_ARCH_* as in siginfo; 0: the
// library's own), "#<number>" when unknown.
std::string callName(int32_t call, uint32_t audit);

} // namespace hb::filter
