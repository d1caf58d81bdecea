// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Internal to the host core: the task records and the scheduling primitives that the
// task, queue and event-group calls share. Every task of both cores runs on the one host thread.

#include "Arduino.h"
#include "CoreScheduler.h"

#include <string>
#include <ucontext.h>
#include <vector>

// Where a task that does not run stands. On x86 its saved stack pointer: switching tasks
// only saves the registers a call preserves, without the system call of swapcontext for the
// signal mask, which no task changes.
#if defined(__x86_64__) || defined(__i386__)
struct TaskContext
{
    void *sp = nullptr;
};
#else
using TaskContext = ucontext_t;
#endif

struct tskTaskControlBlock
{
    std::string name;
    TaskFunction_t code = nullptr;
    void *parameter = nullptr;
    UBaseType_t priority = 1;
    BaseType_t core = 1; // affinity: 0, 1 or tskNO_AFFINITY
    uint32_t requestedStack = 8192;
    TaskContext context {};
    void *stack = nullptr; // null for the loop task, which runs on the program's stack
    size_t stackSize = 0;
    eTaskState state = eReady;
    int64_t wakeNs = -1; // while blocked: when the wait times out, -1 never
    const void *waitingOn = nullptr; // while blocked: the object waited for
    uint64_t lastRun = 0;
    int64_t lastDelayTarget = -1; // tick the last vTaskDelay aimed at, and when it ended
    int64_t lastDelayWake = -1;
    uint32_t notifyValue = 0;
    bool notifyPending = false;
};

namespace velorin {

constexpr int64_t kTickNs = 1'000'000;
constexpr size_t kStackBytes = 512 * 1024; // host code needs far more than the ESP32 sizes
constexpr int kCores = 2;

// One of the board's two cores. Both run on the one host thread, one at a time: the core
// that is behind in board time runs next, for quanta of a few microseconds while both have
// work. `current` is the task it runs (or continues once it runs again), its idle task when
// it has none.
struct Core
{
    TaskHandle_t current = nullptr;
    TaskHandle_t idle = nullptr;
    int64_t now = 0;         // its board time [ns since boot] while the other core runs
    int64_t sliceEnd = -1;   // the tick at which its task gives way to a ready one of its priority
    int critical = 0;        // nesting of critical sections: interrupts and switches held
    int suspended = 0;       // vTaskSuspendAll nesting: its scheduler held
};

extern std::vector<TaskHandle_t> tasks; // creation order; tasks[0] is the loop task
extern Core cores[kCores];
extern int running;                     // the core that runs now
extern std::vector<TaskHandle_t> zombies;
extern int isrDepth;
extern bool hooksInstalled;

// Installs the runtime hooks that run alarms and switch tasks.
void activate();
// The running task (the running core's idle task inside an interrupt of an idle core); the
// loop task is recorded on first use.
TaskHandle_t self();
inline Core &here()
{
    return cores[running];
}
void freeZombies();
// Makes `task` start in `entry` on its own stack at its first switch.
void prepareContext(TaskHandle_t task, void (*entry)());
// The running task gives way: the task of highest priority that the running core may run
// goes on, the current one included when it is ready; the other core runs first when it is
// behind. Returns once the calling task is chosen again.
void reschedule();
void yieldNow();
// Makes every task waiting on `object` ready; a task of higher priority than the one it may
// preempt runs at once unless the caller is an interrupt. Answers whether such a task was woken.
bool wakeWaiters(const void *object);
// `task` became ready by the running code's doing: it runs now when it preempts (unless in an
// interrupt); answers whether it preempts a running task.
bool madeReady(TaskHandle_t task);
int64_t tickDeadline(TickType_t ticks);
// No switch on the running core: an interrupt, a critical section or a held scheduler.
bool switchHeld();

inline void setFlag(BaseType_t *woken, bool value)
{
    if (woken && value)
        *woken = pdTRUE;
}

// Waits until ready() holds or `ticks` pass; answers whether ready() held.
template<class F> bool waitUntil(const void *object, TickType_t ticks, F ready)
{
    if (ready())
        return true;
    if (ticks == 0 || inIsr())
        return false;
    activate();
    const int64_t deadline = ticks == portMAX_DELAY ? -1 : tickDeadline(ticks);
    TaskHandle_t me = self();
    for (;;) {
        me->state = eBlocked;
        me->waitingOn = object;
        me->wakeNs = deadline;
        reschedule();
        me->waitingOn = nullptr;
        me->wakeNs = -1;
        if (ready())
            return true;
        if (deadline >= 0 && nowNs() >= deadline)
            return false;
    }
}

} // namespace velorin
