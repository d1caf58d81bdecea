// SPDX-License-Identifier: LGPL-2.1-or-later
// Board-time alarms and the scheduler of the board's two cores behind the FreeRTOS API.
// Tasks are contexts on one host thread. Each core runs its task of highest priority; a task
// runs until it waits, yields or deletes itself, until loop() returns, or, in instrumented
// code, until a deadline of board time (a preempting task, the end of its time slice, the
// other core's turn). The cores take turns: the one that is behind in board time runs next,
// for quanta of a few microseconds while both have work, so that a run only depends on
// board time.

#include "TaskKernel.h"
#include "runtime.h"

#include <sys/mman.h>
#include <unordered_map>

namespace velorin {

std::vector<TaskHandle_t> tasks;
Core cores[kCores];
int running = 1;
std::vector<TaskHandle_t> zombies;
int isrDepth = 0;
bool hooksInstalled = false;

namespace {

// While both cores have work, the running one gives way once it is this far ahead of the
// other: turns of twice that (10 us) of board time.
constexpr int64_t kQuantumNs = 5'000;

std::vector<Alarm *> armed;
int64_t earliestDue[kCores] = {-1, -1};
int64_t alarmInstant = -1; // while an alarm fires: the instant it was due
bool taskTurn = false;     // an alarm just fired: ready tasks run before the next one
uint64_t runCounter = 0;
TaskHandle_t onStack = nullptr; // the task whose stack the host thread is on
bool started = false;
int64_t deadlineNs = -1; // the running core's block deadline, -1: none

void pollHook();
void loopHook();
void preemptHook();

#if defined(__x86_64__) || defined(__i386__)

// Saves the registers a call preserves (and the SSE and x87 control words) on the running
// stack, stores its pointer into *save, then resumes the stack `next` saved the same way.
extern "C" void velorinSwitchStacks(void **save, void *next);
#if defined(__x86_64__)
asm(R"(
    .pushsection .text
    .p2align 4
    .type velorinSwitchStacks, @function
velorinSwitchStacks:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size velorinSwitchStacks, .-velorinSwitchStacks
    .popsection
)");
constexpr int kSavedWords = 7;  // rbp rbx r12 r13 r14 r15, the control words
constexpr uintptr_t kEntrySlotAlign = 0; // the entry's address sits at 0 mod 16: rsp is 8 mod 16 there
#else
asm(R"(
    .pushsection .text
    .p2align 4
    .type velorinSwitchStacks, @function
velorinSwitchStacks:
    movl 4(%esp), %eax
    movl 8(%esp), %edx
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $8, %esp
    stmxcsr (%esp)
    fnstcw 4(%esp)
    movl %esp, (%eax)
    movl %edx, %esp
    ldmxcsr (%esp)
    fldcw 4(%esp)
    addl $8, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size velorinSwitchStacks, .-velorinSwitchStacks
    .popsection
)");
constexpr int kSavedWords = 6;  // ebp ebx esi edi, the control words (two words)
constexpr uintptr_t kEntrySlotAlign = 8; // esp is 12 mod 16 at the entry, as after a call
#endif

void switchContext(TaskContext &from, TaskContext &to)
{
    velorinSwitchStacks(&from.sp, to.sp);
}

#else

void switchContext(TaskContext &from, TaskContext &to)
{
    swapcontext(&from, &to);
}

#endif

int other()
{
    return 1 - running;
}

// Creates the idle tasks and records the loop task, which runs setup() and loop() on core 1.
void start()
{
    if (started)
        return;
    started = true;
    for (int c = 0; c < kCores; ++c) {
        auto *idle = new tskTaskControlBlock;
        idle->name = c == 0 ? "IDLE0" : "IDLE1";
        idle->priority = tskIDLE_PRIORITY;
        idle->core = c;
        cores[c].idle = idle;
        cores[c].current = idle;
    }
    auto *loopTask = new tskTaskControlBlock;
    loopTask->name = "loopTask";
    loopTask->requestedStack = uint32_t(getArduinoLoopTaskStackSize());
    loopTask->core = 1;
    tasks.push_back(loopTask);
    cores[1].current = loopTask;
    onStack = loopTask;
}

bool mayRun(const tskTaskControlBlock *t, int core)
{
    return t->core == core || t->core == tskNO_AFFINITY;
}

int64_t clockOf(int core)
{
    return core == running ? hb::boardNs() : cores[core].now;
}

// The task core `c` runs now: the ready one of highest priority it may take (the other core's
// task excluded), the one that waited longest among equals; its current task goes on unless
// one of higher priority is ready or `fresh` asks for a new choice. Its idle task when none.
TaskHandle_t choose(int c, bool fresh)
{
    const Core &k = cores[c];
    const TaskHandle_t taken = cores[1 - c].current;
    TaskHandle_t best = nullptr;
    for (TaskHandle_t t : tasks) {
        if (t->state != eReady || t == taken || !mayRun(t, c))
            continue;
        if (!best || t->priority > best->priority || (t->priority == best->priority && t->lastRun < best->lastRun))
            best = t;
    }
    if (!fresh && k.current != k.idle && k.current->state == eReady
        && (!best || k.current->priority >= best->priority))
        return k.current;
    return best ? best : k.idle;
}

// The next instant something is due on core `c`: one of its alarms, a task it may run waking up.
int64_t nextEvent(int c)
{
    int64_t next = cores[c].critical > 0 ? -1 : earliestDue[c];
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->wakeNs >= 0 && mayRun(t, c) && (next < 0 || t->wakeNs < next))
            next = t->wakeNs;
    }
    return next;
}

// When core `c` next has work [ns since boot], -1: none as things stand, with the clock it
// starts from. An idle core's clock follows the running one, up to its own next event: given
// work by the running core, it starts at once (`woken`), without waiting for a quantum.
struct Work
{
    int64_t at = -1;
    int64_t from = 0;
    bool woken = false;
    TaskHandle_t task = nullptr; // what it would run

    // The instant the running core gives way to this one.
    int64_t turn() const { return at < 0 ? -1 : (woken ? at : at + kQuantumNs); }
};

Work workOf(int c, bool fresh)
{
    const int64_t event = nextEvent(c);
    Work w;
    w.from = clockOf(c);
    const bool idle = c != running && cores[c].current == cores[c].idle;
    if (idle) {
        const int64_t run = hb::boardNs();
        w.from = std::max(w.from, event >= 0 ? std::min(run, event) : run);
    }
    w.task = choose(c, fresh);
    if (w.task != cores[c].idle || hb::interruptsWaiting(c)) {
        w.at = w.from;
        w.woken = idle;
    } else if (event >= 0) {
        w.at = std::max(w.from, event);
    }
    return w;
}

void updateEarliest()
{
    earliestDue[0] = earliestDue[1] = -1;
    for (const Alarm *a : armed) {
        int64_t &e = earliestDue[a->on];
        if (e < 0 || a->dueNs < e)
            e = a->dueNs;
    }
}

// Instrumented sketch code: the next instant a running block must stop at, the earliest of
// the next alarm of this core, the wake-up of a task that may preempt, the end of the time
// slice and the other core's turn (not before an interrupt handler returns). Nothing but the
// horizon inside a critical section.
void updateBlockDeadline()
{
    const Core &k = here();
    if (k.critical > 0) {
        hb::setOtherCoreWork(-1);
        deadlineNs = -1;
        hb::setBlockDeadline(-1);
        return;
    }
    int64_t next = earliestDue[running];
    auto earlier = [&next](int64_t t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    const TaskHandle_t cur = k.current;
    if (k.suspended == 0) {
        const TaskHandle_t taken = cores[other()].current;
        for (TaskHandle_t t : tasks) {
            if (t == cur || t == taken || !mayRun(t, running) || t->priority < cur->priority)
                continue;
            if (t->state == eBlocked)
                earlier(t->wakeNs);
            else if (t->state == eReady)
                earlier(t->priority > cur->priority ? 0 : k.sliceEnd);
        }
    }
    const Work theirs = workOf(other(), false);
    hb::setOtherCoreWork(inIsr() ? -1 : theirs.at);
    earlier(theirs.turn());
    // On a microsecond: the core reads the time in microseconds.
    deadlineNs = next < 0 ? -1 : (next + 999) / 1000 * 1000;
    hb::setBlockDeadline(deadlineNs);
}

// Runs the alarms of core `c` due at `now` in due order, at most `limit` of them.
void runDueAlarms(int c, int64_t now, int limit = 1'000'000)
{
    // A periodic alarm far behind still fires once per period.
    for (int n = 0; n < limit && earliestDue[c] >= 0 && earliestDue[c] <= now; ++n) {
        Alarm *due = nullptr;
        for (Alarm *a : armed) {
            if (a->on == c && a->dueNs <= now && (!due || a->dueNs < due->dueNs))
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

void wakeTimedOut(int c, int64_t now)
{
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->wakeNs >= 0 && t->wakeNs <= now && mayRun(t, c))
            t->state = eReady;
    }
}

// Core `c` becomes the running one, its clock at `from`.
void enter(int c, int64_t from)
{
    if (c == running)
        return;
    cores[running].now = hb::boardNs();
    running = c;
    hb::setRunningCore(c, from);
}

// Core `c` (the running one) runs `next`.
void switchTo(TaskHandle_t next)
{
    Core &k = here();
    next->lastRun = ++runCounter;
    if (next != k.current)
        k.sliceEnd = (hb::boardNs() / kTickNs + 1) * kTickNs;
    k.current = next;
    updateBlockDeadline();
    if (next == onStack)
        return;
    TaskHandle_t from = onStack;
    onStack = next;
    switchContext(from->context, next->context);
    freeZombies();
}

// Runs what comes next on the board, from the host stack of the calling task; returns once
// that task runs again. `fresh`: the running core chooses its task anew (the caller gives way).
void dispatch(bool fresh)
{
    const int giver = running;
    for (;;) {
        for (Core &k : cores) {
            if (k.current != k.idle && k.current->state != eReady)
                k.current = k.idle;
        }
        const Work mine = workOf(running, fresh && running == giver);
        const Work theirs = workOf(other(), fresh && other() == giver);
        int c = running;
        Work w = mine;
        // At the same instant, an idle core given work starts now, unless the task it would
        // take is the one the running core takes.
        const bool theyStart = theirs.woken && theirs.task != mine.task;
        if (theirs.at >= 0 && (mine.at < 0 || theirs.at < mine.at || (theirs.at == mine.at && theyStart))) {
            c = other();
            w = theirs;
        }
        if (w.at < 0) {
            // Nothing due anywhere: the board waits for its inputs, a tick at a time.
            hb::idleUntil(hb::boardNs() + kTickNs);
            continue;
        }
        enter(c, w.from);
        if (w.at > hb::boardNs() && !hb::idleUntil(w.at))
            continue; // an input came on the way
        const int64_t now = hb::boardNs();
        if (hb::interruptsWaiting(c))
            hb::deliverInterrupts();
        // Due alarms and ready tasks take turns, so that a task an alarm wakes runs before
        // the next alarm fires, as on the board, even with several alarms due at once.
        const bool alarmDue = earliestDue[c] >= 0 && earliestDue[c] <= now && here().critical == 0;
        wakeTimedOut(c, alarmDue ? earliestDue[c] : now);
        const TaskHandle_t next = choose(c, fresh && c == giver);
        if (alarmDue && !(taskTurn && next != here().idle)) {
            runDueAlarms(c, now, 1);
            taskTurn = true;
            continue;
        }
        taskTurn = false;
        if (next == here().idle) {
            here().current = next;
            continue;
        }
        switchTo(next);
        return;
    }
}

void pollHook()
{
    if (here().critical > 0)
        return;
    const int64_t due = earliestDue[running];
    if (due >= 0) {
        const int64_t now = nowNs();
        if (due <= now) {
            // Every due alarm, so that a task never reads a time past one.
            runDueAlarms(running, now);
            taskTurn = true;
        }
    }
}

void loopHook()
{
    yieldNow();
}

bool readyToPreempt(int64_t now)
{
    const Core &k = here();
    const TaskHandle_t cur = k.current;
    const TaskHandle_t taken = cores[other()].current;
    for (TaskHandle_t t : tasks) {
        if (t != cur && t != taken && t->state == eReady && mayRun(t, running)
            && (t->priority > cur->priority || (t->priority == cur->priority && now >= k.sliceEnd)))
            return true;
    }
    return false;
}

// A block of instrumented code reached the deadline: a ready task of higher priority runs
// now, one of the same priority once the time slice is over, as the board's tick would do;
// the other core runs once this one is a quantum ahead of it, or reached the horizon before it.
void preemptHook()
{
    if (inIsr() || here().critical > 0) {
        updateBlockDeadline();
        return;
    }
    const int64_t now = hb::boardNs();
    if (here().suspended == 0) {
        wakeTimedOut(running, now);
        if (readyToPreempt(now)) {
            yieldNow();
            return;
        }
    }
    const Work theirs = workOf(other(), false);
    const int64_t horizon = hb::horizonNs();
    if (theirs.at >= 0 && (now >= theirs.turn() || (now >= horizon && theirs.at < horizon)))
        dispatch(false);
    else
        updateBlockDeadline();
}

// The task alone on the board gives way (loop() of most sketches, after each round): it
// goes on at once, with nothing due on either core.
bool aloneAndReady()
{
    const TaskHandle_t me = onStack;
    const int64_t due = earliestDue[running];
    return tasks.size() == 1 && me == tasks[0] && here().current == me && me->state == eReady
        && earliestDue[other()] < 0 && !(due >= 0 && due <= hb::boardNs()) && !hb::interruptsWaiting(0)
        && !hb::interruptsWaiting(1);
}

// Board time the other core released each spinlock at: taking it earlier spins until then.
struct Release
{
    int core = -1;
    int64_t atNs = -1;
};
std::unordered_map<const portMUX_TYPE *, Release> releases;

constexpr uint32_t kMuxFree = 0xB33FFFFF;

} // namespace

void activate()
{
    if (hooksInstalled)
        return;
    start();
    hooksInstalled = true;
    hb::setPollHook(pollHook);
    hb::setLoopHook(loopHook);
    hb::setPreemptHook(preemptHook);
}

TaskHandle_t self()
{
    start();
    return here().current;
}

int runningCore()
{
    return running;
}

bool switchHeld()
{
    const Core &k = here();
    return inIsr() || k.critical > 0 || k.suspended > 0;
}

void freeZombies()
{
    for (auto it = zombies.begin(); it != zombies.end();) {
        TaskHandle_t z = *it;
        if (z == onStack) {
            ++it;
            continue;
        }
        if (z->stack)
            munmap(z->stack, z->stackSize);
        delete z;
        it = zombies.erase(it);
    }
}

void prepareContext(TaskHandle_t task, void (*entry)())
{
#if defined(__x86_64__) || defined(__i386__)
    // As velorinSwitchStacks leaves a stack: the control words, zeroed registers, then the
    // entry as the return address, with a null return address above it for debuggers.
    const uintptr_t top = (uintptr_t(task->stack) + task->stackSize) & ~uintptr_t(15);
    auto *slot = reinterpret_cast<uintptr_t *>(top - 16 + kEntrySlotAlign);
    slot[1] = 0;
    slot[0] = uintptr_t(entry);
    uintptr_t *sp = slot - kSavedWords;
    for (int i = 0; i < kSavedWords; ++i)
        sp[i] = 0;
    const uint32_t mxcsr = 0x1F80;   // all exceptions masked, round to nearest
    const uint16_t fpuControl = 0x037F;
    __builtin_memcpy(reinterpret_cast<char *>(sp), &mxcsr, sizeof mxcsr);
    __builtin_memcpy(reinterpret_cast<char *>(sp) + 4, &fpuControl, sizeof fpuControl);
    task->context.sp = sp;
#else
    getcontext(&task->context);
    task->context.uc_stack.ss_sp = task->stack;
    task->context.uc_stack.ss_size = task->stackSize;
    task->context.uc_link = nullptr;
    makecontext(&task->context, entry, 0);
#endif
}

void reschedule()
{
    start();
    nowNs(); // a scheduler call costs like any call into the core
    if (aloneAndReady()) {
        onStack->lastRun = ++runCounter;
        updateBlockDeadline();
        return;
    }
    dispatch(true);
}

void yieldNow()
{
    self()->state = eReady;
    reschedule();
}

bool madeReady(TaskHandle_t task)
{
    const TaskHandle_t cur = self();
    const bool preempts = mayRun(task, running) && task->priority > cur->priority;
    if (preempts && !switchHeld())
        yieldNow();
    else
        updateBlockDeadline();
    return preempts;
}

bool wakeWaiters(const void *object)
{
    const TaskHandle_t cur = self();
    bool higher = false;
    bool woke = false;
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->waitingOn == object) {
            t->state = eReady;
            woke = true;
            higher = higher || (mayRun(t, running) && t->priority > cur->priority);
        }
    }
    if (higher && !switchHeld())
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
    alarm.on = alarm.core >= 0 && alarm.core < kCores ? alarm.core : running;
    if (!alarm.linked) {
        alarm.linked = true;
        armed.push_back(&alarm);
    }
    updateEarliest();
    updateBlockDeadline();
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
    if (started)
        updateBlockDeadline();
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

void coreDelayUs(uint32_t us)
{
    if (!hooksInstalled || switchHeld()) {
        hb::delayMicroseconds(us);
        return;
    }
    // A busy wait: the core's interrupts fire meanwhile, a task that preempts runs, the other
    // core takes its turns, as while instrumented code computes.
    const int64_t end = hb::boardNs() + int64_t(us) * 1000;
    for (;;) {
        hb::deliverInterrupts();
        preemptHook();
        const int64_t now = hb::boardNs();
        if (now >= end)
            return;
        hb::idleUntil(deadlineNs > now ? std::min(end, deadlineNs) : std::min(end, now + 1000));
    }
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

using namespace velorin;

// Critical sections, as the board's port layer has them: interrupts of this core held, no
// task switch on it, and the spinlock taken across cores. A core only gives way outside its
// critical sections, so the other core never finds the lock taken; what it finds is a lock
// released later in board time than its own clock, which it spins for.
void vPortEnterCritical(portMUX_TYPE *mux)
{
    start();
    Core &k = here();
    if (k.critical++ == 0) {
        hb::setInterruptsMasked(true);
        updateBlockDeadline();
    }
    if (!mux)
        return;
    if (mux->count > 0 && mux->owner == uint32_t(running)) {
        ++mux->count;
        return;
    }
    const auto it = releases.find(mux);
    if (it != releases.end() && it->second.core != running) {
        while (hb::boardNs() < it->second.atNs)
            hb::idleUntil(it->second.atNs);
    }
    mux->owner = uint32_t(running);
    mux->count = 1;
}

void vPortExitCritical(portMUX_TYPE *mux)
{
    Core &k = here();
    if (mux && mux->count > 0 && mux->owner == uint32_t(running) && --mux->count == 0) {
        mux->owner = kMuxFree;
        releases[mux] = Release{running, hb::boardNs()};
    }
    if (k.critical == 0 || --k.critical > 0)
        return;
    hb::setInterruptsMasked(false);
    if (inIsr()) {
        updateBlockDeadline();
        return;
    }
    // What waited for the end of the section happens now.
    hb::deliverInterrupts();
    preemptHook();
}

void vTaskSuspendAll()
{
    start();
    ++here().suspended;
    updateBlockDeadline();
}

BaseType_t xTaskResumeAll()
{
    Core &k = here();
    if (k.suspended == 0 || --k.suspended > 0)
        return pdFALSE;
    if (!switchHeld() && readyToPreempt(hb::boardNs())) {
        yieldNow();
        return pdTRUE;
    }
    updateBlockDeadline();
    return pdFALSE;
}
