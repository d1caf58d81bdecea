// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box a firmware runs in: bwrap with new user, mount, PID, network, IPC and UTS
// namespaces, a root that holds only the firmware and /dev/null, and the launcher's
// system call filter (guestfilter.h). See guestprocess.cpp for how it is started.

#include <string>
#include <sys/types.h>

namespace hb::box {

// Whether the box can be made here: bwrap is installed and an unprivileged user namespace
// with the others can be created (a container or a distribution may forbid them). Probed
// once, by a child process; VELORIN_SANS_BOITE=1 answers false (for tests of the fallback).
bool available();
// bwrap's path (empty when not installed).
const std::string &launcher();

// The most tasks (threads included) a boxed firmware may run, the box's init counted.
constexpr unsigned kTaskLimit = 64;
// The user a box runs as when the simulator runs as root: the kernel counts no task
// limit for root, and the box needs none of root's rights.
constexpr uid_t kUnprivileged = 65534;

// The one CPU a firmware's threads are kept on: VELORIN_CPU (an index among the CPUs the
// caller may use, modulo their number; a batch gives each of its jobs its own), else the one
// after the CPU the caller runs on. -1 when unknown.
int chosenCpu();

// Sends `sig` to `root` and every process below it (the box's init and the firmware, whose
// numbers we do not otherwise know).
void signalTree(pid_t root, int sig);

} // namespace hb::box
