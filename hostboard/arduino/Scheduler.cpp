// Board-time alarms and the cooperative scheduler behind the FreeRTOS API. Tasks
// are contexts on one host thread: a task runs until it waits, yields or deletes
// itself, or until loop() returns, so that a run only depends on board time.

#include "Arduino.h"
#include "CoreScheduler.h"
#include "runtime.h"

#include <deque>
#include <string>
#include <sys/mman.h>
#include <ucontext.h>
#include <vector>

struct tskTaskControlBlock {
    std::string name;
    TaskFunction_t code = nullptr;
    void *parameter = nullptr;
    UBaseType_t priority = 1;
    BaseType_t core = 1;
    uint32_t requestedStack = 8192;
    ucontext_t context{};
    void *stack = nullptr;  // null for the loop task, which runs on the program's stack
    size_t stackSize = 0;
    eTaskState state = eReady;
    int64_t wakeNs = -1;             // while blocked: when the wait times out, -1 never
    const void *waitingOn = nullptr; // while blocked: the object waited for
    uint64_t lastRun = 0;
    int64_t lastDelayTarget = -1;  // tick the last vTaskDelay aimed at, and when it ended
    int64_t lastDelayWake = -1;
    uint32_t notifyValue = 0;
    bool notifyPending = false;
};

struct QueueDefinition {
    enum Kind { Queue, Binary, Counting, Mutex, Recursive } kind = Queue;
    UBaseType_t length = 0;
    UBaseType_t itemSize = 0;
    std::deque<std::vector<uint8_t>> items;
    UBaseType_t count = 0;  // semaphores: tokens available
    TaskHandle_t holder = nullptr;
    UBaseType_t depth = 0;  // recursive mutex
};

struct EventGroupDef_t {
    EventBits_t bits = 0;
};

namespace velorin {

namespace {

constexpr int64_t kTickNs = 1'000'000;
constexpr size_t kStackBytes = 512 * 1024;  // host code needs far more than the ESP32 sizes

std::vector<TaskHandle_t> tasks;  // creation order; tasks[0] is the loop task
TaskHandle_t current = nullptr;
std::vector<TaskHandle_t> zombies;
std::vector<Alarm *> armed;
int64_t earliestDue = -1;
int isrDepth = 0;
int64_t alarmInstant = -1;  // while an alarm fires: the instant it was due
bool taskTurn = false;      // an alarm just fired: ready tasks run before the next one
bool idling = false;        // the scheduler waits for the next event
uint64_t runCounter = 0;
bool hooksInstalled = false;
bool suspendedAll = false;

void pollHook();
void loopHook();

void activate()
{
    if (hooksInstalled)
        return;
    hooksInstalled = true;
    hb::setPollHook(pollHook);
    hb::setLoopHook(loopHook);
}

TaskHandle_t self()
{
    if (!current) {
        auto *loopTask = new tskTaskControlBlock;
        loopTask->name = "loopTask";
        loopTask->requestedStack = 8192;
        tasks.push_back(loopTask);
        current = loopTask;
    }
    return current;
}

void updateEarliest()
{
    earliestDue = -1;
    for (const Alarm *a : armed) {
        if (earliestDue < 0 || a->dueNs < earliestDue)
            earliestDue = a->dueNs;
    }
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

void switchTo(TaskHandle_t next)
{
    next->lastRun = ++runCounter;
    if (next == current)
        return;
    TaskHandle_t previous = current;
    current = next;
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

// Runs the highest-priority ready task, the current one included when it is ready;
// returns once the current task is chosen again.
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

// Makes every task waiting on `object` ready; a task of higher priority runs at once
// unless the caller is an interrupt. Answers whether such a task was woken.
bool wakeWaiters(const void *object)
{
    TaskHandle_t me = self();
    bool higher = false;
    for (TaskHandle_t t : tasks) {
        if (t->state == eBlocked && t->waitingOn == object) {
            t->state = eReady;
            higher = higher || t->priority > me->priority;
        }
    }
    if (higher && !inIsr() && !suspendedAll)
        yieldNow();
    return higher;
}

int64_t tickDeadline(TickType_t ticks)
{
    return (nowNs() / kTickNs + int64_t(ticks)) * kTickNs;
}

// Waits until ready() holds or `ticks` pass; answers whether ready() held.
template <class F>
bool waitUntil(const void *object, TickType_t ticks, F ready)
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

void trampoline()
{
    freeZombies();
    TaskHandle_t t = current;
    t->code(t->parameter);
    vTaskDelete(nullptr);
}

TaskHandle_t orSelf(TaskHandle_t task)
{
    return task ? task : self();
}

void setFlag(BaseType_t *woken, bool value)
{
    if (woken && value)
        *woken = pdTRUE;
}

} // namespace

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

using namespace velorin;

// Tasks.

BaseType_t xTaskCreatePinnedToCore(TaskFunction_t code, const char *name, uint32_t stackDepth,
                                   void *parameters, UBaseType_t priority, TaskHandle_t *created,
                                   BaseType_t coreId)
{
    if (!code)
        return pdFAIL;
    TaskHandle_t me = self();
    void *stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
    if (stack == MAP_FAILED)
        return pdFAIL;
    auto *t = new tskTaskControlBlock;
    t->name = name ? name : "";
    t->code = code;
    t->parameter = parameters;
    t->priority = priority >= configMAX_PRIORITIES ? configMAX_PRIORITIES - 1 : priority;
    t->core = coreId;
    t->requestedStack = stackDepth;
    t->stack = stack;
    t->stackSize = kStackBytes;
    getcontext(&t->context);
    t->context.uc_stack.ss_sp = stack;
    t->context.uc_stack.ss_size = kStackBytes;
    t->context.uc_link = nullptr;
    makecontext(&t->context, trampoline, 0);
    tasks.push_back(t);
    if (created)
        *created = t;
    activate();
    // A task of higher priority starts at once, as it would preempt the creator.
    if (t->priority > me->priority && !inIsr() && !suspendedAll)
        yieldNow();
    return pdPASS;
}

BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint32_t stackDepth, void *parameters,
                       UBaseType_t priority, TaskHandle_t *created)
{
    return xTaskCreatePinnedToCore(code, name, stackDepth, parameters, priority, created, tskNO_AFFINITY);
}

BaseType_t xTaskCreateUniversal(TaskFunction_t code, const char *name, uint32_t stackDepth,
                                void *parameters, UBaseType_t priority, TaskHandle_t *created,
                                BaseType_t coreId)
{
    return xTaskCreatePinnedToCore(code, name, stackDepth, parameters, priority, created, coreId);
}

void vTaskDelete(TaskHandle_t task)
{
    TaskHandle_t t = orSelf(task);
    if (t->state == eDeleted)
        return;
    t->state = eDeleted;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if (*it == t) {
            tasks.erase(it);
            break;
        }
    }
    if (t != current) {
        if (t->stack)
            munmap(t->stack, t->stackSize);
        delete t;
        return;
    }
    // The running task goes: its stack is freed once another task runs.
    activate();
    zombies.push_back(t);
    reschedule();
    for (;;)
        reschedule();  // the loop task, deleted, never returns to loop()
}

void vTaskDelay(TickType_t ticks)
{
    if (inIsr())
        return;
    if (ticks == 0) {
        coreYield();
        return;
    }
    activate();
    TaskHandle_t me = self();
    const int64_t now = nowNs();
    int64_t target = tickDeadline(ticks);
    // A task that did next to nothing since its last delay lost only the host's wake-up
    // lateness, which the board's ticks never have: it keeps to its ticks.
    constexpr int64_t kMaxDebtNs = 50 * kTickNs;
    if (me->lastDelayTarget >= 0 && now - me->lastDelayWake < kTickNs) {
        const int64_t onTime = me->lastDelayTarget + int64_t(ticks) * kTickNs;
        if (onTime < target && onTime >= now - kMaxDebtNs)
            target = onTime;
    }
    me->state = eBlocked;
    me->waitingOn = nullptr;
    me->wakeNs = target;
    reschedule();
    me->wakeNs = -1;
    me->lastDelayTarget = target;
    me->lastDelayWake = nowNs();
}

BaseType_t xTaskDelayUntil(TickType_t *previousWakeTime, TickType_t increment)
{
    if (!previousWakeTime)
        return pdFALSE;
    const TickType_t target = *previousWakeTime + increment;
    const TickType_t now = xTaskGetTickCount();
    *previousWakeTime = target;
    if (TickType_t(target - now) == 0 || TickType_t(target - now) > increment)
        return pdFALSE;  // already past: no wait
    activate();
    TaskHandle_t me = self();
    me->state = eBlocked;
    me->waitingOn = nullptr;
    me->wakeNs = int64_t(target) * kTickNs;
    reschedule();
    me->wakeNs = -1;
    return pdTRUE;
}

void vTaskDelayUntil(TickType_t *previousWakeTime, TickType_t increment)
{
    xTaskDelayUntil(previousWakeTime, increment);
}

TickType_t xTaskGetTickCount()
{
    return TickType_t(nowNs() / kTickNs);
}

TickType_t xTaskGetTickCountFromISR()
{
    return xTaskGetTickCount();
}

void vTaskSuspend(TaskHandle_t task)
{
    TaskHandle_t t = orSelf(task);
    if (t->state == eDeleted)
        return;
    t->state = eSuspended;
    t->waitingOn = nullptr;
    t->wakeNs = -1;
    if (t == current && !inIsr())
        reschedule();
}

void vTaskResume(TaskHandle_t task)
{
    if (!task || task->state != eSuspended)
        return;
    task->state = eReady;
    if (task->priority > self()->priority && !inIsr() && !suspendedAll)
        yieldNow();
}

BaseType_t xTaskResumeFromISR(TaskHandle_t task)
{
    if (!task || task->state != eSuspended)
        return pdFALSE;
    task->state = eReady;
    return task->priority > self()->priority ? pdTRUE : pdFALSE;
}

UBaseType_t uxTaskPriorityGet(TaskHandle_t task)
{
    return orSelf(task)->priority;
}

void vTaskPrioritySet(TaskHandle_t task, UBaseType_t priority)
{
    orSelf(task)->priority = priority >= configMAX_PRIORITIES ? configMAX_PRIORITIES - 1 : priority;
    if (!inIsr() && hooksInstalled)
        yieldNow();
}

TaskHandle_t xTaskGetCurrentTaskHandle()
{
    return self();
}

TaskHandle_t xTaskGetHandle(const char *name)
{
    self();
    for (TaskHandle_t t : tasks) {
        if (name && t->name == name)
            return t;
    }
    return nullptr;
}

char *pcTaskGetName(TaskHandle_t task)
{
    return orSelf(task)->name.data();
}

eTaskState eTaskGetState(TaskHandle_t task)
{
    TaskHandle_t t = orSelf(task);
    return t == current ? eRunning : t->state;
}

UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t task)
{
    return orSelf(task)->requestedStack / 2;
}

UBaseType_t uxTaskGetNumberOfTasks()
{
    self();
    return UBaseType_t(tasks.size());
}

BaseType_t xTaskGetAffinity(TaskHandle_t task)
{
    return orSelf(task)->core;
}

BaseType_t xPortGetCoreID()
{
    const BaseType_t core = self()->core;
    return core == tskNO_AFFINITY ? 0 : core;
}

BaseType_t xPortInIsrContextNow()
{
    return inIsr() ? pdTRUE : pdFALSE;
}

void vTaskStartScheduler() {}

void vTaskSuspendAll()
{
    suspendedAll = true;
}

BaseType_t xTaskResumeAll()
{
    suspendedAll = false;
    return pdFALSE;
}

void taskYieldNow()
{
    coreYield();
}

// Notifications.

BaseType_t xTaskNotify(TaskHandle_t task, uint32_t value, eNotifyAction action)
{
    if (!task)
        return pdFAIL;
    const bool wasPending = task->notifyPending;
    switch (action) {
    case eNoAction: break;
    case eSetBits: task->notifyValue |= value; break;
    case eIncrement: ++task->notifyValue; break;
    case eSetValueWithOverwrite: task->notifyValue = value; break;
    case eSetValueWithoutOverwrite:
        if (wasPending)
            return pdFAIL;
        task->notifyValue = value;
        break;
    }
    task->notifyPending = true;
    wakeWaiters(&task->notifyValue);
    return pdPASS;
}

BaseType_t xTaskNotifyFromISR(TaskHandle_t task, uint32_t value, eNotifyAction action,
                              BaseType_t *higherPriorityTaskWoken)
{
    ++isrDepth;
    const TaskHandle_t me = self();
    const bool wakes = task && task->state == eBlocked && task->waitingOn == &task->notifyValue;
    const BaseType_t r = xTaskNotify(task, value, action);
    --isrDepth;
    setFlag(higherPriorityTaskWoken, wakes && task->priority > me->priority);
    return r;
}

BaseType_t xTaskNotifyGive(TaskHandle_t task)
{
    return xTaskNotify(task, 0, eIncrement);
}

void vTaskNotifyGiveFromISR(TaskHandle_t task, BaseType_t *higherPriorityTaskWoken)
{
    xTaskNotifyFromISR(task, 0, eIncrement, higherPriorityTaskWoken);
}

uint32_t ulTaskNotifyTake(BaseType_t clearCountOnExit, TickType_t ticksToWait)
{
    TaskHandle_t me = self();
    waitUntil(&me->notifyValue, ticksToWait, [me] { return me->notifyValue != 0; });
    const uint32_t value = me->notifyValue;
    if (value != 0)
        me->notifyValue = clearCountOnExit ? 0 : value - 1;
    me->notifyPending = false;
    return value;
}

BaseType_t xTaskNotifyWait(uint32_t clearOnEntry, uint32_t clearOnExit, uint32_t *value, TickType_t ticksToWait)
{
    TaskHandle_t me = self();
    if (!me->notifyPending)
        me->notifyValue &= ~clearOnEntry;
    const bool got = waitUntil(&me->notifyValue, ticksToWait, [me] { return me->notifyPending; });
    if (value)
        *value = me->notifyValue;
    if (got) {
        me->notifyValue &= ~clearOnExit;
        me->notifyPending = false;
    }
    return got ? pdTRUE : pdFALSE;
}

// Queues.

namespace {

QueueHandle_t makeQueue(QueueDefinition::Kind kind, UBaseType_t length, UBaseType_t itemSize, UBaseType_t count)
{
    auto *q = new QueueDefinition;
    q->kind = kind;
    q->length = length;
    q->itemSize = itemSize;
    q->count = count;
    return q;
}

bool hasSpace(const QueueDefinition *q)
{
    return q->items.size() < q->length;
}

void store(QueueHandle_t q, const void *item, bool front)
{
    std::vector<uint8_t> bytes(q->itemSize);
    if (item && q->itemSize)
        std::memcpy(bytes.data(), item, q->itemSize);
    if (front)
        q->items.push_front(std::move(bytes));
    else
        q->items.push_back(std::move(bytes));
}

BaseType_t send(QueueHandle_t q, const void *item, TickType_t ticks, bool front)
{
    if (!q || q->kind != QueueDefinition::Queue)
        return pdFAIL;
    if (!waitUntil(q, ticks, [q] { return hasSpace(q); }))
        return errQUEUE_FULL;
    store(q, item, front);
    wakeWaiters(q);
    return pdPASS;
}

BaseType_t sendFromIsr(QueueHandle_t q, const void *item, bool front, BaseType_t *woken)
{
    if (!q || q->kind != QueueDefinition::Queue || !hasSpace(q))
        return errQUEUE_FULL;
    ++isrDepth;
    store(q, item, front);
    setFlag(woken, wakeWaiters(q));
    --isrDepth;
    return pdPASS;
}

BaseType_t receive(QueueHandle_t q, void *item, TickType_t ticks, bool remove)
{
    if (!q || q->kind != QueueDefinition::Queue)
        return pdFAIL;
    if (!waitUntil(q, ticks, [q] { return !q->items.empty(); }))
        return errQUEUE_EMPTY;
    if (item && q->itemSize)
        std::memcpy(item, q->items.front().data(), q->itemSize);
    if (remove) {
        q->items.pop_front();
        wakeWaiters(q);
    }
    return pdPASS;
}

bool isMutex(const QueueDefinition *s)
{
    return s->kind == QueueDefinition::Mutex || s->kind == QueueDefinition::Recursive;
}

UBaseType_t maxCount(const QueueDefinition *s)
{
    return s->kind == QueueDefinition::Counting ? s->length : 1;
}

} // namespace

QueueHandle_t xQueueCreate(UBaseType_t length, UBaseType_t itemSize)
{
    return length == 0 ? nullptr : makeQueue(QueueDefinition::Queue, length, itemSize, 0);
}

void vQueueDelete(QueueHandle_t queue)
{
    delete queue;
}

BaseType_t xQueueSend(QueueHandle_t queue, const void *item, TickType_t ticksToWait)
{
    return send(queue, item, ticksToWait, false);
}

BaseType_t xQueueSendToBack(QueueHandle_t queue, const void *item, TickType_t ticksToWait)
{
    return send(queue, item, ticksToWait, false);
}

BaseType_t xQueueSendToFront(QueueHandle_t queue, const void *item, TickType_t ticksToWait)
{
    return send(queue, item, ticksToWait, true);
}

BaseType_t xQueueOverwrite(QueueHandle_t queue, const void *item)
{
    if (!queue || queue->kind != QueueDefinition::Queue)
        return pdFAIL;
    queue->items.clear();
    store(queue, item, false);
    wakeWaiters(queue);
    return pdPASS;
}

BaseType_t xQueueSendFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken)
{
    return sendFromIsr(queue, item, false, higherPriorityTaskWoken);
}

BaseType_t xQueueSendToBackFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken)
{
    return sendFromIsr(queue, item, false, higherPriorityTaskWoken);
}

BaseType_t xQueueSendToFrontFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken)
{
    return sendFromIsr(queue, item, true, higherPriorityTaskWoken);
}

BaseType_t xQueueOverwriteFromISR(QueueHandle_t queue, const void *item, BaseType_t *higherPriorityTaskWoken)
{
    if (!queue || queue->kind != QueueDefinition::Queue)
        return pdFAIL;
    queue->items.clear();
    return sendFromIsr(queue, item, false, higherPriorityTaskWoken);
}

BaseType_t xQueueReceive(QueueHandle_t queue, void *item, TickType_t ticksToWait)
{
    return receive(queue, item, ticksToWait, true);
}

BaseType_t xQueueReceiveFromISR(QueueHandle_t queue, void *item, BaseType_t *higherPriorityTaskWoken)
{
    if (!queue || queue->kind != QueueDefinition::Queue || queue->items.empty())
        return pdFAIL;
    ++isrDepth;
    const BaseType_t r = receive(queue, item, 0, true);
    --isrDepth;
    (void)higherPriorityTaskWoken;
    return r;
}

BaseType_t xQueuePeek(QueueHandle_t queue, void *item, TickType_t ticksToWait)
{
    return receive(queue, item, ticksToWait, false);
}

BaseType_t xQueuePeekFromISR(QueueHandle_t queue, void *item)
{
    return receive(queue, item, 0, false);
}

UBaseType_t uxQueueMessagesWaiting(QueueHandle_t queue)
{
    if (!queue)
        return 0;
    return queue->kind == QueueDefinition::Queue ? UBaseType_t(queue->items.size()) : queue->count;
}

UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t queue)
{
    return uxQueueMessagesWaiting(queue);
}

UBaseType_t uxQueueSpacesAvailable(QueueHandle_t queue)
{
    if (!queue)
        return 0;
    return queue->kind == QueueDefinition::Queue ? UBaseType_t(queue->length - queue->items.size())
                                                 : maxCount(queue) - queue->count;
}

BaseType_t xQueueReset(QueueHandle_t queue)
{
    if (!queue)
        return pdFAIL;
    queue->items.clear();
    wakeWaiters(queue);
    return pdPASS;
}

BaseType_t xQueueIsQueueEmptyFromISR(QueueHandle_t queue)
{
    return uxQueueMessagesWaiting(queue) == 0 ? pdTRUE : pdFALSE;
}

BaseType_t xQueueIsQueueFullFromISR(QueueHandle_t queue)
{
    return uxQueueSpacesAvailable(queue) == 0 ? pdTRUE : pdFALSE;
}

// Semaphores.

SemaphoreHandle_t xSemaphoreCreateBinary()
{
    return makeQueue(QueueDefinition::Binary, 1, 0, 0);
}

SemaphoreHandle_t xSemaphoreCreateCounting(UBaseType_t maxCount, UBaseType_t initialCount)
{
    if (maxCount == 0 || initialCount > maxCount)
        return nullptr;
    return makeQueue(QueueDefinition::Counting, maxCount, 0, initialCount);
}

SemaphoreHandle_t xSemaphoreCreateMutex()
{
    return makeQueue(QueueDefinition::Mutex, 1, 0, 1);
}

SemaphoreHandle_t xSemaphoreCreateRecursiveMutex()
{
    return makeQueue(QueueDefinition::Recursive, 1, 0, 1);
}

void vSemaphoreDelete(SemaphoreHandle_t semaphore)
{
    delete semaphore;
}

BaseType_t xSemaphoreTake(SemaphoreHandle_t s, TickType_t ticksToWait)
{
    if (!s || s->kind == QueueDefinition::Queue)
        return pdFAIL;
    if (!waitUntil(s, ticksToWait, [s] { return s->count > 0; }))
        return pdFAIL;
    --s->count;
    if (isMutex(s)) {
        s->holder = self();
        s->depth = 1;
    }
    return pdPASS;
}

BaseType_t xSemaphoreGive(SemaphoreHandle_t s)
{
    if (!s || s->kind == QueueDefinition::Queue)
        return pdFAIL;
    if (isMutex(s)) {
        if (s->holder != self())
            return pdFAIL;
        s->holder = nullptr;
        s->depth = 0;
    } else if (s->count >= maxCount(s)) {
        return pdFAIL;
    }
    ++s->count;
    wakeWaiters(s);
    return pdPASS;
}

BaseType_t xSemaphoreTakeRecursive(SemaphoreHandle_t mutex, TickType_t ticksToWait)
{
    if (mutex && mutex->kind == QueueDefinition::Recursive && mutex->holder == self()) {
        ++mutex->depth;
        return pdPASS;
    }
    return xSemaphoreTake(mutex, ticksToWait);
}

BaseType_t xSemaphoreGiveRecursive(SemaphoreHandle_t mutex)
{
    if (mutex && mutex->kind == QueueDefinition::Recursive && mutex->holder == self() && mutex->depth > 1) {
        --mutex->depth;
        return pdPASS;
    }
    return xSemaphoreGive(mutex);
}

BaseType_t xSemaphoreTakeFromISR(SemaphoreHandle_t s, BaseType_t *higherPriorityTaskWoken)
{
    (void)higherPriorityTaskWoken;
    if (!s || isMutex(s) || s->kind == QueueDefinition::Queue || s->count == 0)
        return pdFAIL;
    --s->count;
    return pdPASS;
}

BaseType_t xSemaphoreGiveFromISR(SemaphoreHandle_t s, BaseType_t *higherPriorityTaskWoken)
{
    if (!s || isMutex(s) || s->kind == QueueDefinition::Queue || s->count >= maxCount(s))
        return pdFAIL;
    ++s->count;
    ++isrDepth;
    setFlag(higherPriorityTaskWoken, wakeWaiters(s));
    --isrDepth;
    return pdPASS;
}

UBaseType_t uxSemaphoreGetCount(SemaphoreHandle_t semaphore)
{
    return semaphore ? semaphore->count : 0;
}

TaskHandle_t xSemaphoreGetMutexHolder(SemaphoreHandle_t mutex)
{
    return mutex ? mutex->holder : nullptr;
}

// Event groups.

EventGroupHandle_t xEventGroupCreate()
{
    return new EventGroupDef_t;
}

void vEventGroupDelete(EventGroupHandle_t group)
{
    delete group;
}

EventBits_t xEventGroupSetBits(EventGroupHandle_t group, EventBits_t bits)
{
    if (!group)
        return 0;
    group->bits |= bits;
    const EventBits_t after = group->bits;
    wakeWaiters(group);
    return after;
}

BaseType_t xEventGroupSetBitsFromISR(EventGroupHandle_t group, EventBits_t bits, BaseType_t *higherPriorityTaskWoken)
{
    if (!group)
        return pdFAIL;
    ++isrDepth;
    group->bits |= bits;
    setFlag(higherPriorityTaskWoken, wakeWaiters(group));
    --isrDepth;
    return pdPASS;
}

EventBits_t xEventGroupClearBits(EventGroupHandle_t group, EventBits_t bits)
{
    if (!group)
        return 0;
    const EventBits_t before = group->bits;
    group->bits &= ~bits;
    return before;
}

EventBits_t xEventGroupGetBits(EventGroupHandle_t group)
{
    return group ? group->bits : 0;
}

EventBits_t xEventGroupWaitBits(EventGroupHandle_t group, EventBits_t bits, BaseType_t clearOnExit,
                                BaseType_t waitForAll, TickType_t ticksToWait)
{
    if (!group)
        return 0;
    auto met = [group, bits, waitForAll] {
        return waitForAll ? (group->bits & bits) == bits : (group->bits & bits) != 0;
    };
    const bool got = waitUntil(group, ticksToWait, met);
    const EventBits_t value = group->bits;
    if (got && clearOnExit)
        group->bits &= ~bits;
    return value;
}
