// SPDX-License-Identifier: LGPL-2.1-or-later
// Board-time alarms and the cooperative scheduler behind the FreeRTOS API. Tasks
// are contexts on one host thread: a task runs until it waits, yields or deletes
// itself, or until loop() returns, so that a run only depends on board time.

#include "TaskKernel.h"
#include "runtime.h"

#include <sys/mman.h>

namespace velorin {

std::vector<TaskHandle_t> tasks;
TaskHandle_t current = nullptr;
std::vector<TaskHandle_t> zombies;
int isrDepth = 0;
bool hooksInstalled = false;
bool suspendedAll = false;

namespace {

std::vector<Alarm *> armed;
int64_t earliestDue = -1;
int64_t alarmInstant = -1; // while an alarm fires: the instant it was due
bool taskTurn = false; // an alarm just fired: ready tasks run before the next one
bool idling = false; // the scheduler waits for the next event
uint64_t runCounter = 0;
int64_t sliceEnd = -1; // the tick at which the running task gives way to a ready one of its priority

void pollHook();
void loopHook();
void preemptHook();

// Instrumented sketch code: the next instant a running block must stop at, the earliest of
// the next alarm, the wake-up of a task that may preempt and the end of the time slice.
void updateBlockDeadline()
{
    int64_t next = earliestDue;
    auto earlier = [&next](int64_t t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    if (current && !suspendedAll) {
        for (TaskHandle_t t : tasks) {
            if (t == current || t->priority < current->priority)
                continue;
            if (t->state == eBlocked)
                earlier(t->wakeNs);
            else if (t->state == eReady)
                earlier(t->priority > current->priority ? 0 : sliceEnd);
        }
    }
    // On a microsecond: the core reads the time in microseconds.
    hb::setBlockDeadline(next < 0 ? -1 : (next + 999) / 1000 * 1000);
}

void updateEarliest()
{
    earliestDue = -1;
    for (const Alarm *a : armed) {
        if (earliestDue < 0 || a->dueNs < earliestDue)
            earliestDue = a->dueNs;
    }
    updateBlockDeadline();
}

// Runs the alarms due at `now` in due order, at most `limit` of them.
void runDueAlarms(int64_t now, int limit = 1'000'000)
{
    // A periodic alarm far behind still fires once per period.
    for (int n = 0; n < limit && earliestDue >= 0 && earliestDue <= now; ++n) {
        Alarm *due = nullptr;
        for (Alarm *a : armed) {
            if (a->dueNs <= now && (!due || a->dueNs < due->dueNs))
                due = a;
        }
        if (!due)
            break;
        due->firedNs = due->dueNs;
        disarmAlarm(*due);
        const int64_t outer = alarmInstant;
        alarmInstant = due->firedNs;
        ++isrDepth;
        due->fire(*due);
        --isrDepth;
        alarmInstant = outer;
    }
}

void wakeTimedOut(int64_t now)
{
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->wakeNs >= 0 && t->wakeNs <= now)
            t->state = eReady;
    }
}

// The ready task to run: highest priority, then the one that waited longest.
TaskHandle_t pickReady()
{
    TaskHandle_t best = nullptr;
    for (TaskHandle_t t : tasks) {
        if (t->state != eReady)
            continue;
        if (!best || t->priority > best->priority
            || (t->priority == best->priority && t->lastRun < best->lastRun))
            best = t;
    }
    return best;
}

void switchTo(TaskHandle_t next)
{
    next->lastRun = ++runCounter;
    if (next != current)
        sliceEnd = (hb::boardNs() / kTickNs + 1) * kTickNs;
    if (next == current) {
        updateBlockDeadline();
        return;
    }
    TaskHandle_t previous = current;
    current = next;
    updateBlockDeadline();
    swapcontext(&previous->context, &next->context);
    freeZombies();
}

// Waits on board time for the next alarm, task wake-up or tick, whichever comes first.
void idle(int64_t now)
{
    int64_t until = now + kTickNs;
    if (earliestDue >= 0 && earliestDue < until)
        until = earliestDue;
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->wakeNs >= 0 && t->wakeNs < until)
            until = t->wakeNs;
    }
    if (until > now) {
        idling = true;
        hb::delayMicroseconds(uint64_t((until - now + 999) / 1000));
        idling = false;
    }
}

void pollHook()
{
    if (earliestDue >= 0) {
        const int64_t now = nowNs();
        if (earliestDue <= now) {
            // While the scheduler waits, one at a time: the tasks it wakes run in between.
            // Elsewhere every due alarm, so that a task never reads a time past one.
            runDueAlarms(now, idling ? 1 : 1'000'000);
            taskTurn = true;
        }
    }
}

void loopHook()
{
    yieldNow();
}

// A block of instrumented code reached the deadline: a ready task of higher priority runs
// now, one of the same priority once the time slice is over, as the board's tick would do.
void preemptHook()
{
    if (!current || inIsr() || suspendedAll) {
        updateBlockDeadline();
        return;
    }
    const int64_t now = hb::boardNs();
    wakeTimedOut(now);
    bool give = false;
    for (TaskHandle_t t : tasks) {
        if (t != current && t->state == eReady
            && (t->priority > current->priority || (t->priority == current->priority && now >= sliceEnd)))
            give = true;
    }
    if (give)
        yieldNow();
    else
        updateBlockDeadline();
}

} // namespace

void activate()
{
    if (hooksInstalled)
        return;
    hooksInstalled = true;
    hb::setPollHook(pollHook);
    hb::setLoopHook(loopHook);
    hb::setPreemptHook(preemptHook);
}

TaskHandle_t self()
{
    if (!current) {
        auto *loopTask = new tskTaskControlBlock;
        loopTask->name = "loopTask";
        loopTask->requestedStack = uint32_t(getArduinoLoopTaskStackSize());
        tasks.push_back(loopTask);
        current = loopTask;
    }
    return current;
}

void freeZombies()
{
    for (auto it = zombies.begin(); it != zombies.end();) {
        TaskHandle_t z = *it;
        if (z == current) {
            ++it;
            continue;
        }
        if (z->stack)
            munmap(z->stack, z->stackSize);
        delete z;
        it = zombies.erase(it);
    }
}

void reschedule()
{
    // Due alarms and ready tasks take turns, so that a task an alarm wakes runs before
    // the next alarm fires, as on the board, even when the host woke us late with
    // several alarms due.
    for (;;) {
        const int64_t now = nowNs();
        const bool alarmDue = earliestDue >= 0 && earliestDue <= now;
        // Events in time order: the tasks whose wait ends before the next due alarm.
        wakeTimedOut(alarmDue ? earliestDue : now);
        TaskHandle_t next = pickReady();
        if (alarmDue && !(taskTurn && next)) {
            runDueAlarms(now, 1);
            taskTurn = true;
            continue;
        }
        taskTurn = false;
        if (next) {
            switchTo(next);
            return;
        }
        idle(now);
    }
}

void yieldNow()
{
    self()->state = eReady;
    reschedule();
}

bool wakeWaiters(const void *object)
{
    TaskHandle_t me = self();
    bool higher = false;
    bool woke = false;
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->waitingOn == object) {
            t->state = eReady;
            woke = true;
            higher = higher || t->priority > me->priority;
        }
    }
    if (higher && !inIsr() && !suspendedAll)
        yieldNow();
    else if (woke)
        updateBlockDeadline();
    return higher;
}

int64_t tickDeadline(TickType_t ticks)
{
    return (nowNs() / kTickNs + int64_t(ticks)) * kTickNs;
}

int64_t nowNs()
{
    // An alarm's callback runs at the instant it was due, whatever the host's lateness.
    return alarmInstant >= 0 ? alarmInstant : int64_t(hb::micros()) * 1000;
}

void armAlarm(Alarm &alarm, int64_t dueNs)
{
    activate();
    alarm.dueNs = dueNs;
    if (!alarm.linked) {
        alarm.linked = true;
        armed.push_back(&alarm);
    }
    updateEarliest();
}

void disarmAlarm(Alarm &alarm)
{
    alarm.dueNs = -1;
    if (alarm.linked) {
        alarm.linked = false;
        for (auto it = armed.begin(); it != armed.end(); ++it) {
            if (*it == &alarm) {
                armed.erase(it);
                break;
            }
        }
    }
    updateEarliest();
}

bool inIsr()
{
    return isrDepth > 0;
}

void runAsIsr(void (*fn)(void *), void *arg)
{
    ++isrDepth;
    fn(arg);
    --isrDepth;
}

void coreDelayMs(uint32_t ms)
{
    if (!hooksInstalled || inIsr()) {
        hb::delayTicks(ms);
        return;
    }
    vTaskDelay(ms);
}

void coreYield()
{
    if (!hooksInstalled || inIsr()) {
        hb::yield();
        return;
    }
    yieldNow();
}

} // namespace velorin
