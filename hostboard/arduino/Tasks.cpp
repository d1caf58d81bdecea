// SPDX-License-Identifier: LGPL-2.1-or-later
// The FreeRTOS task calls and task notifications on the host scheduler.

#include "CoreStack.h"
#include "TaskKernel.h"
#include "runtime.h"

#include <sys/mman.h>

using namespace velorin;

namespace {

void trampoline()
{
    freeZombies();
    TaskHandle_t t = self();
    t->code(t->parameter);
    vTaskDelete(nullptr);
}

TaskHandle_t orSelf(TaskHandle_t task)
{
    return task ? task : self();
}

} // namespace

// Tasks.

BaseType_t xTaskCreatePinnedToCore(TaskFunction_t code, const char *name, uint32_t stackDepth,
                                   void *parameters, UBaseType_t priority, TaskHandle_t *created,
                                   BaseType_t coreId)
{
    if (!code)
        return pdFAIL;
    self();
    void *stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED)
        return pdFAIL;
    paintTaskStack(stack, kStackBytes);
    auto *t = new tskTaskControlBlock;
    t->name = name ? name : "";
    t->code = code;
    t->parameter = parameters;
    t->priority = priority >= configMAX_PRIORITIES ? configMAX_PRIORITIES - 1 : priority;
    t->core = coreId == 0 || coreId == 1 ? coreId : tskNO_AFFINITY;
    t->requestedStack = stackDepth;
    t->stack = stack;
    t->stackSize = kStackBytes;
    prepareContext(t, trampoline);
    tasks.push_back(t);
    if (created)
        *created = t;
    activate();
    // A task of higher priority than the creator's starts at once on this core, as it would
    // preempt it; otherwise the other core takes it up if it may and has nothing better, as the
    // board's scheduler places a task free of affinity on whichever core has time for it
    // (components/freertos/readme_smp.txt of ESP-IDF).
    madeReady(t);
    return pdPASS;
}

BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint32_t stackDepth, void *parameters,
                       UBaseType_t priority, TaskHandle_t *created)
{
    return xTaskCreatePinnedToCore(code, name, stackDepth, parameters, priority, created, tskNO_AFFINITY);
}

BaseType_t xTaskCreateUniversal(TaskFunction_t code, const char *name, uint32_t stackDepth, void *parameters,
                                UBaseType_t priority, TaskHandle_t *created, BaseType_t coreId)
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
    for (Core &k : cores) {
        if (k.current == t && t != self())
            k.current = k.idle;
    }
    if (t != self()) {
        if (t->stack)
            munmap(t->stack, t->stackSize);
        delete t;
        return;
    }
    // The running task goes: its stack is freed once another task runs.
    if (!t->stack)
        hb::loopTaskEnded();
    activate();
    zombies.push_back(t);
    reschedule();
    for (;;)
        reschedule(); // the loop task, deleted, never returns to loop()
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
        return pdFALSE; // already past: no wait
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
    if (t == self() && !inIsr())
        reschedule();
}

void vTaskResume(TaskHandle_t task)
{
    if (!task || task->state != eSuspended)
        return;
    task->state = eReady;
    madeReady(task);
}

BaseType_t xTaskResumeFromISR(TaskHandle_t task)
{
    if (!task || task->state != eSuspended)
        return pdFALSE;
    task->state = eReady;
    return madeReady(task) ? pdTRUE : pdFALSE;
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
    return t->state == eReady && (t == cores[0].current || t == cores[1].current) ? eRunning : t->state;
}

UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t task)
{
    return stackHighWater(orSelf(task));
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
    self();
    return running;
}

BaseType_t xPortInIsrContextNow()
{
    return inIsr() ? pdTRUE : pdFALSE;
}

void vTaskStartScheduler() { }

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
    case eNoAction:
        break;
    case eSetBits:
        task->notifyValue |= value;
        break;
    case eIncrement:
        ++task->notifyValue;
        break;
    case eSetValueWithOverwrite:
        task->notifyValue = value;
        break;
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

BaseType_t xTaskNotifyWait(uint32_t clearOnEntry, uint32_t clearOnExit, uint32_t *value,
                           TickType_t ticksToWait)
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
