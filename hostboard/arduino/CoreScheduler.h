// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Internal to the host core: board-time alarms and the cooperative task scheduler
// behind the FreeRTOS API, delay() and yield().

#include <cstdint>

namespace velorin {

// Board time in nanoseconds since boot (microsecond steps).
int64_t nowNs();

// A callback due at an instant of board time. Alarms run in due order where the
// interrupts of their core run (between two core calls, and while tasks wait); fire()
// may re-arm.
struct Alarm {
    int core = -1;  // the core its callback runs on; -1: the core that arms it
    int on = 1;     // while armed: the core it fires on
    int64_t dueNs = -1;  // -1: not armed
    int64_t firedNs = -1;  // the instant it was due when it last fired
    void (*fire)(Alarm &) = nullptr;
    void *user = nullptr;
    Alarm *next = nullptr;
    bool linked = false;
};
void armAlarm(Alarm &alarm, int64_t dueNs);
void disarmAlarm(Alarm &alarm);

// Interrupt context: alarms and the GPIO handlers of attachInterrupt.
bool inIsr();
void runAsIsr(void (*fn)(void *), void *arg);

// The core whose code runs now: 0 or 1 (setup() and loop() run on 1).
int runningCore();

// delay() and yield() of the core: other tasks run meanwhile once there are any.
void coreDelayMs(uint32_t ms);
void coreYield();
// delayMicroseconds(): the core busy-waits, its interrupts and the other core go on.
void coreDelayUs(uint32_t us);

} // namespace velorin
