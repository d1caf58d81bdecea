// SPDX-License-Identifier: LGPL-2.1-or-later
// Hardware timers (both core generations) and esp_timer, counting board time. Built against
// the 2.x declarations: timerRestart() here is 2.x's, 3.x's is inline in esp32-hal-timer.h.

#undef VELORIN_ARDUINO_CORE
#define VELORIN_ARDUINO_CORE 2
#include "Arduino.h"
#include "CoreScheduler.h"

#include <cmath>

using velorin::Alarm;

struct hw_timer_s {
    uint64_t hertz = 1000000;
    bool running = false;
    bool countUp = true;
    uint16_t divider = 80;  // 2.x only
    uint64_t counterBase = 0;  // counter value at baseNs
    int64_t baseNs = 0;
    bool alarmEnabled = false;
    uint64_t alarmValue = 0;
    bool autoreload = false;
    uint64_t reloadLimit = 0;  // 0: no limit
    uint64_t reloads = 0;
    void (*plain)() = nullptr;
    void (*withArg)(void *) = nullptr;
    void *arg = nullptr;
    Alarm alarm;
};

namespace {

constexpr uint32_t kApbHz = 80000000;
hw_timer_s timers[4];
bool timerUsed[4] = {};

uint64_t counterAt(const hw_timer_s &t, int64_t ns)
{
    if (!t.running)
        return t.counterBase;
    const double ticks = double(ns - t.baseNs) * double(t.hertz) / 1e9;
    const uint64_t elapsed = ticks > 0 ? uint64_t(ticks) : 0;
    return t.countUp ? t.counterBase + elapsed : t.counterBase - elapsed;
}

// Holds the counter where it is now, as the origin of later reads.
void rebase(hw_timer_s &t, int64_t now)
{
    t.counterBase = counterAt(t, now);
    t.baseNs = now;
}

void schedule(hw_timer_s &t)
{
    velorin::disarmAlarm(t.alarm);
    if (!t.running || !t.alarmEnabled || t.hertz == 0)
        return;
    const uint64_t distance = t.countUp ? t.alarmValue - t.counterBase : t.counterBase - t.alarmValue;
    if (t.countUp ? t.alarmValue < t.counterBase : t.alarmValue > t.counterBase)
        return;  // passed: the counter would have to wrap
    const int64_t due = t.baseNs + int64_t(std::ceil(double(distance) * 1e9 / double(t.hertz)));
    velorin::armAlarm(t.alarm, due);
}

void fireTimer(Alarm &alarm)
{
    auto &t = *static_cast<hw_timer_s *>(alarm.user);
    // The alarm instant becomes the new origin, so that periods do not drift.
    const uint64_t distance = t.countUp ? t.alarmValue - t.counterBase : t.counterBase - t.alarmValue;
    const int64_t at = t.baseNs + int64_t(std::ceil(double(distance) * 1e9 / double(t.hertz)));
    if (t.autoreload && (t.reloadLimit == 0 || t.reloads < t.reloadLimit)) {
        ++t.reloads;
        t.counterBase = 0;
        t.baseNs = at;
    } else {
        t.counterBase = t.alarmValue;
        t.baseNs = at;
        t.alarmEnabled = false;
    }
    schedule(t);
    if (t.plain)
        t.plain();
    else if (t.withArg)
        t.withArg(t.arg);
}

hw_timer_s *allocate(uint64_t hertz, bool countUp)
{
    for (int i = 0; i < 4; ++i) {
        if (!timerUsed[i]) {
            timerUsed[i] = true;
            hw_timer_s &t = timers[i];
            t = hw_timer_s();
            t.alarm.fire = fireTimer;
            t.alarm.user = &t;
            t.hertz = hertz;
            t.countUp = countUp;
            t.running = true;
            t.baseNs = velorin::nowNs();
            return &t;
        }
    }
    return nullptr;
}

} // namespace

void timerEnd(hw_timer_t *timer)
{
    if (!timer)
        return;
    velorin::disarmAlarm(timer->alarm);
    timerUsed[timer - timers] = false;
}

void timerStart(hw_timer_t *timer)
{
    if (!timer || timer->running)
        return;
    timer->baseNs = velorin::nowNs();
    timer->running = true;
    schedule(*timer);
}

void timerStop(hw_timer_t *timer)
{
    if (!timer || !timer->running)
        return;
    rebase(*timer, velorin::nowNs());
    timer->running = false;
    schedule(*timer);
}

// 2.x: back to 0 and counting (esp32-hal-timer.c: reload, then enable).
void timerRestart(hw_timer_t *timer)
{
    if (!timer)
        return;
    timer->counterBase = 0;
    timer->baseNs = velorin::nowNs();
    timer->running = true;
    schedule(*timer);
}

void timerWrite(hw_timer_t *timer, uint64_t value)
{
    if (!timer)
        return;
    timer->counterBase = value;
    timer->baseNs = velorin::nowNs();
    schedule(*timer);
}

uint64_t timerRead(hw_timer_t *timer)
{
    return timer ? counterAt(*timer, velorin::nowNs()) : 0;
}

uint64_t timerReadMicros(hw_timer_t *timer)
{
    return timer && timer->hertz ? timerRead(timer) * 1000000ULL / timer->hertz : 0;
}

uint64_t timerReadMillis(hw_timer_t *timer)
{
    return timer && timer->hertz ? timerRead(timer) * 1000ULL / timer->hertz : 0;
}

uint64_t timerReadMilis(hw_timer_t *timer)
{
    return timerReadMillis(timer);
}

double timerReadSeconds(hw_timer_t *timer)
{
    return timer && timer->hertz ? double(timerRead(timer)) / double(timer->hertz) : 0.0;
}

uint32_t timerGetFrequency(hw_timer_t *timer)
{
    return timer ? uint32_t(timer->hertz) : 0;
}

void timerDetachInterrupt(hw_timer_t *timer)
{
    if (!timer)
        return;
    timer->plain = nullptr;
    timer->withArg = nullptr;
}

// 3.x

hw_timer_t *timerBegin(uint32_t frequency)
{
    if (frequency == 0 || frequency > kApbHz)
        return nullptr;
    return allocate(frequency, true);
}

void timerAttachInterrupt(hw_timer_t *timer, void (*userFunc)(void))
{
    if (!timer)
        return;
    // The interrupt is allocated on the core that attaches it.
    timer->alarm.core = velorin::runningCore();
    timer->withArg = nullptr;
    timer->plain = userFunc;
}

void timerAttachInterruptArg(hw_timer_t *timer, void (*userFunc)(void *), void *arg)
{
    if (!timer)
        return;
    timer->alarm.core = velorin::runningCore();
    timer->plain = nullptr;
    timer->arg = arg;
    timer->withArg = userFunc;
}

void timerAlarm(hw_timer_t *timer, uint64_t alarmValue, bool autoreload, uint64_t reloadCount)
{
    if (!timer)
        return;
    rebase(*timer, velorin::nowNs());
    timer->alarmValue = alarmValue;
    timer->autoreload = autoreload;
    timer->reloadLimit = reloadCount;
    timer->reloads = 0;
    timer->alarmEnabled = true;
    schedule(*timer);
}

// 2.x

hw_timer_t *timerBegin(uint8_t number, uint16_t divider, bool countUp)
{
    if (number > 3 || divider < 2)
        return nullptr;
    timerUsed[number] = true;
    hw_timer_s &t = timers[number];
    velorin::disarmAlarm(t.alarm);
    t = hw_timer_s();
    t.alarm.fire = fireTimer;
    t.alarm.user = &t;
    t.hertz = kApbHz / divider;
    t.divider = divider;
    t.countUp = countUp;
    t.running = true;
    t.baseNs = velorin::nowNs();
    return &t;
}

void timerAttachInterrupt(hw_timer_t *timer, void (*userFunc)(void), bool)
{
    timerAttachInterrupt(timer, userFunc);
}

void timerSetDivider(hw_timer_t *timer, uint16_t divider)
{
    if (!timer || divider < 2)
        return;
    rebase(*timer, velorin::nowNs());
    timer->divider = divider;
    timer->hertz = kApbHz / divider;
    schedule(*timer);
}

void timerSetCountUp(hw_timer_t *timer, bool countUp)
{
    if (!timer)
        return;
    rebase(*timer, velorin::nowNs());
    timer->countUp = countUp;
    schedule(*timer);
}

void timerSetAutoReload(hw_timer_t *timer, bool autoreload)
{
    if (timer)
        timer->autoreload = autoreload;
}

bool timerStarted(hw_timer_t *timer)
{
    return timer && timer->running;
}

uint16_t timerGetDivider(hw_timer_t *timer)
{
    return timer ? timer->divider : 0;
}

bool timerGetCountUp(hw_timer_t *timer)
{
    return timer && timer->countUp;
}

bool timerGetAutoReload(hw_timer_t *timer)
{
    return timer && timer->autoreload;
}

void timerAlarmWrite(hw_timer_t *timer, uint64_t alarmValue, bool autoreload)
{
    if (!timer)
        return;
    rebase(*timer, velorin::nowNs());
    timer->alarmValue = alarmValue;
    timer->autoreload = autoreload;
    timer->reloadLimit = 0;
    schedule(*timer);
}

void timerAlarmEnable(hw_timer_t *timer)
{
    if (!timer)
        return;
    rebase(*timer, velorin::nowNs());
    timer->alarmEnabled = true;
    schedule(*timer);
}

void timerAlarmDisable(hw_timer_t *timer)
{
    if (!timer)
        return;
    timer->alarmEnabled = false;
    schedule(*timer);
}

bool timerAlarmEnabled(hw_timer_t *timer)
{
    return timer && timer->alarmEnabled;
}

uint64_t timerAlarmRead(hw_timer_t *timer)
{
    return timer ? timer->alarmValue : 0;
}

uint64_t timerAlarmReadMicros(hw_timer_t *timer)
{
    return timer && timer->hertz ? timer->alarmValue * 1000000ULL / timer->hertz : 0;
}

double timerAlarmReadSeconds(hw_timer_t *timer)
{
    return timer && timer->hertz ? double(timer->alarmValue) / double(timer->hertz) : 0.0;
}

// esp_timer

struct esp_timer {
    esp_timer_cb_t callback = nullptr;
    void *arg = nullptr;
    int64_t periodNs = 0;  // 0: one-shot
    Alarm alarm;
};

namespace {

void fireEspTimer(Alarm &alarm)
{
    auto *t = static_cast<esp_timer *>(alarm.user);
    if (t->periodNs > 0)
        velorin::armAlarm(t->alarm, alarm.firedNs + t->periodNs);
    if (t->callback)
        t->callback(t->arg);
}

} // namespace

int64_t esp_timer_get_time()
{
    return velorin::nowNs() / 1000;
}

esp_err_t esp_timer_create(const esp_timer_create_args_t *args, esp_timer_handle_t *handle)
{
    if (!args || !args->callback || !handle)
        return ESP_ERR_INVALID_ARG;
    auto *t = new esp_timer;
    t->callback = args->callback;
    t->arg = args->arg;
    t->alarm.fire = fireEspTimer;
    t->alarm.user = t;
    t->alarm.core = 0;  // the esp_timer task is pinned to core 0
    *handle = t;
    return ESP_OK;
}

esp_err_t esp_timer_start_once(esp_timer_handle_t timer, uint64_t timeoutUs)
{
    if (!timer)
        return ESP_ERR_INVALID_ARG;
    if (timer->alarm.dueNs >= 0)
        return ESP_ERR_INVALID_STATE;
    timer->periodNs = 0;
    velorin::armAlarm(timer->alarm, velorin::nowNs() + int64_t(timeoutUs) * 1000);
    return ESP_OK;
}

esp_err_t esp_timer_start_periodic(esp_timer_handle_t timer, uint64_t periodUs)
{
    if (!timer || periodUs == 0)
        return ESP_ERR_INVALID_ARG;
    if (timer->alarm.dueNs >= 0)
        return ESP_ERR_INVALID_STATE;
    timer->periodNs = int64_t(periodUs) * 1000;
    velorin::armAlarm(timer->alarm, velorin::nowNs() + timer->periodNs);
    return ESP_OK;
}

esp_err_t esp_timer_restart(esp_timer_handle_t timer, uint64_t timeoutUs)
{
    if (!timer)
        return ESP_ERR_INVALID_ARG;
    if (timer->alarm.dueNs < 0)
        return ESP_ERR_INVALID_STATE;
    if (timer->periodNs > 0)
        timer->periodNs = int64_t(timeoutUs) * 1000;
    velorin::armAlarm(timer->alarm, velorin::nowNs() + int64_t(timeoutUs) * 1000);
    return ESP_OK;
}

esp_err_t esp_timer_stop(esp_timer_handle_t timer)
{
    if (!timer)
        return ESP_ERR_INVALID_ARG;
    if (timer->alarm.dueNs < 0)
        return ESP_ERR_INVALID_STATE;
    velorin::disarmAlarm(timer->alarm);
    return ESP_OK;
}

esp_err_t esp_timer_delete(esp_timer_handle_t timer)
{
    if (!timer)
        return ESP_ERR_INVALID_ARG;
    if (timer->alarm.dueNs >= 0)
        return ESP_ERR_INVALID_STATE;
    delete timer;
    return ESP_OK;
}

bool esp_timer_is_active(esp_timer_handle_t timer)
{
    return timer && timer->alarm.dueNs >= 0;
}

// FreeRTOS software timers

#include "freertos/timers.h"

struct tmrTimerControl {
    const char *name = "";
    TickType_t period = 1;
    bool autoReload = false;
    void *id = nullptr;
    TimerCallbackFunction_t callback = nullptr;
    Alarm alarm;
};

namespace {

constexpr int64_t kTickNs = 1'000'000;

void fireSoftTimer(Alarm &alarm)
{
    auto *t = static_cast<tmrTimerControl *>(alarm.user);
    if (t->autoReload)
        velorin::armAlarm(t->alarm, alarm.firedNs + int64_t(t->period) * kTickNs);
    if (t->callback)
        t->callback(t);
}

void startSoftTimer(TimerHandle_t t)
{
    velorin::armAlarm(t->alarm, (velorin::nowNs() / kTickNs + int64_t(t->period)) * kTickNs);
}

} // namespace

TimerHandle_t xTimerCreate(const char *name, TickType_t period, UBaseType_t autoReload, void *timerId,
                           TimerCallbackFunction_t callback)
{
    if (period == 0)
        return nullptr;
    auto *t = new tmrTimerControl;
    t->name = name ? name : "";
    t->period = period;
    t->autoReload = autoReload != 0;
    t->id = timerId;
    t->callback = callback;
    t->alarm.fire = fireSoftTimer;
    t->alarm.user = t;
    t->alarm.core = 0;  // the timer service task runs on core 0
    return t;
}

BaseType_t xTimerStart(TimerHandle_t timer, TickType_t)
{
    if (!timer)
        return pdFAIL;
    startSoftTimer(timer);
    return pdPASS;
}

BaseType_t xTimerStop(TimerHandle_t timer, TickType_t)
{
    if (!timer)
        return pdFAIL;
    velorin::disarmAlarm(timer->alarm);
    return pdPASS;
}

BaseType_t xTimerReset(TimerHandle_t timer, TickType_t ticksToWait)
{
    return xTimerStart(timer, ticksToWait);
}

BaseType_t xTimerChangePeriod(TimerHandle_t timer, TickType_t period, TickType_t ticksToWait)
{
    if (!timer || period == 0)
        return pdFAIL;
    timer->period = period;
    return xTimerStart(timer, ticksToWait);
}

BaseType_t xTimerDelete(TimerHandle_t timer, TickType_t)
{
    if (!timer)
        return pdFAIL;
    velorin::disarmAlarm(timer->alarm);
    delete timer;
    return pdPASS;
}

BaseType_t xTimerStartFromISR(TimerHandle_t timer, BaseType_t *)
{
    return xTimerStart(timer, 0);
}

BaseType_t xTimerStopFromISR(TimerHandle_t timer, BaseType_t *)
{
    return xTimerStop(timer, 0);
}

BaseType_t xTimerResetFromISR(TimerHandle_t timer, BaseType_t *)
{
    return xTimerReset(timer, 0);
}

BaseType_t xTimerChangePeriodFromISR(TimerHandle_t timer, TickType_t period, BaseType_t *)
{
    return xTimerChangePeriod(timer, period, 0);
}

BaseType_t xTimerIsTimerActive(TimerHandle_t timer)
{
    return timer && timer->alarm.dueNs >= 0 ? pdTRUE : pdFALSE;
}

void *pvTimerGetTimerID(TimerHandle_t timer)
{
    return timer ? timer->id : nullptr;
}

void vTimerSetTimerID(TimerHandle_t timer, void *timerId)
{
    if (timer)
        timer->id = timerId;
}

const char *pcTimerGetName(TimerHandle_t timer)
{
    return timer ? timer->name : "";
}

TickType_t xTimerGetPeriod(TimerHandle_t timer)
{
    return timer ? timer->period : 0;
}

TickType_t xTimerGetExpiryTime(TimerHandle_t timer)
{
    return timer && timer->alarm.dueNs >= 0 ? TickType_t(timer->alarm.dueNs / kTickNs) : 0;
}
