// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Internal to the guest runtime: the attachment to the board's shared block.

#include "sharedstate.h"

namespace hb::guest {

// Maps the shared block from `fd`; false when it is not the board's block.
bool attach(int fd);
shared::Block &block();
// Runs pending interrupt handlers (between two calls into the runtime).
void serviceInterrupts();
// The board's flash image, open read-write (-1: none).
void setFlash(int fd);
// Runs the core's loop hook (after each loop()).
void afterLoop();
// Counts the calls that did something visible (an event, a register write, a sleep).
uint64_t activity();
// After each loop(): in simulated time the round itself takes time.
void loopReturned();
// Before setup() (first) and before each loop(): tells the board when the sketch's
// functions were last called.
void sketchCalled(bool first);
// Waits up to `ns` of wall time for an input change (a pin or a received byte).
void idleWait(int64_t ns);
// Finds a core spinning on a jump to itself (`while (true);`) and lets its board time run to
// its next event instead, as the board's idle core would (an interval timer on CPU time).
void watchSpins();
// Reads what the board says of this boot and puts back the RTC memory it kept.
void restoreRtc();
// From here on the console (printf...) writes to UART0; what was written before goes out now.
void openConsole();
// Reports the kind of a memory fault (load or store) to the board before the process ends.
void watchFaults();

} // namespace hb::guest
