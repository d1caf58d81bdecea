// SPDX-License-Identifier: LGPL-2.1-or-later
// The task watchdog (components/esp_system/task_wdt.c of the IDF): the hardware timer is fed
// once every subscribed task or user has reset it; when it expires, the report names those
// that did not, then a panic (the board reboots) or, without, the next period.

#include "Arduino.h"
#include "CoreScheduler.h"
#include "TaskKernel.h"
#include "esp_task_wdt.h"
#include "rom/ets_sys.h"
#include "runtime.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Entry {
    TaskHandle_t task = nullptr;  // null for a user
    std::string user;
    bool reset = false;
};

struct Watchdog {
    bool running = true;  // started at boot (CONFIG_ESP_TASK_WDT_INIT)
    int64_t timeoutNs = int64_t(CONFIG_ESP_TASK_WDT_TIMEOUT_S) * 1'000'000'000;
    bool panic = CONFIG_ESP_TASK_WDT_PANIC;
    int generation = VELORIN_ARDUINO_CORE;
    std::vector<std::unique_ptr<Entry>> entries;
    velorin::Alarm alarm;
};

Watchdog &wdt()
{
    static Watchdog w;
    return w;
}

bool loopWdtEnabled = false;

void noteGeneration(int generation)
{
    if (generation == 2 || generation == 3)
        wdt().generation = generation;
}

// The hardware timer fed now: it expires one timeout later, while anything is subscribed.
void feed()
{
    Watchdog &w = wdt();
    if (w.running && !w.entries.empty())
        velorin::armAlarm(w.alarm, velorin::nowNs() + w.timeoutNs);
    else
        velorin::disarmAlarm(w.alarm);
}

void feedIfAllReset()
{
    for (const auto &e : wdt().entries) {
        if (!e->reset)
            return;
    }
    for (const auto &e : wdt().entries)
        e->reset = false;
    feed();
}

Entry *findTask(TaskHandle_t task)
{
    for (const auto &e : wdt().entries) {
        if (e->task && e->task == task)
            return e.get();
    }
    return nullptr;
}

const char *cpuOf(TaskHandle_t task)
{
    const BaseType_t core = xTaskGetAffinity(task);
    return core == 0 ? "CPU 0" : core == 1 ? "CPU 1" : "CPU 0/1";
}

void report(const char *format, const char *a = "", const char *b = "")
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    ets_printf("E (%lu) task_wdt: %s\n", (unsigned long)(velorin::nowNs() / 1'000'000), text);
}

// The watchdog's interrupt: the report, then the panic or the next period.
void expired(velorin::Alarm &)
{
    Watchdog &w = wdt();
    report(w.generation == 2 ? "Task watchdog got triggered. The following tasks did not reset the watchdog in time:"
                             : "Task watchdog got triggered. The following tasks/users did not reset the watchdog in time:");
    for (const auto &e : w.entries) {
        if (e->reset)
            continue;
        if (e->task)
            report(" - %s (%s)", pcTaskGetName(e->task), cpuOf(e->task));
        else
            report(" - %s", e->user.c_str());
    }
    report("Tasks currently running:");
    // A task waiting (a delay, a queue) leaves its core to the idle task.
    const TaskHandle_t running = xTaskGetCurrentTaskHandle();
    const bool busy = running->state != eBlocked && running->state != eSuspended;
    const bool onCore0 = xTaskGetAffinity(running) == 0;
    report("CPU 0: %s", busy && onCore0 ? pcTaskGetName(running) : "IDLE0");
    report("CPU 1: %s", busy && !onCore0 ? pcTaskGetName(running) : "IDLE1");
    if (w.panic) {
        report("Aborting.");
        // The interrupt runs on core 0 (components/esp_system/panic.c prints the abort's PC).
        ets_printf("\nabort() was called at PC 0x400e14ed on core 0\n");
        hb::watchdogReset();
    }
    report(w.generation == 2 ? "Print CPU 0 (current core) backtrace" : "Print CPU 0 (current core) registers");
    feed();
}

} // namespace

extern "C" {

esp_err_t velorin_twdt_init(uint32_t timeoutMs, bool panic, int generation, bool reconfigure)
{
    noteGeneration(generation);
    Watchdog &w = wdt();
    if (timeoutMs == 0)
        return ESP_ERR_INVALID_ARG;
    // IDF 5 starts it once; IDF 4.4's init and IDF 5's reconfigure change the running one.
    if (w.running && !reconfigure)
        return ESP_ERR_INVALID_STATE;
    if (!w.running && reconfigure && generation == 3)
        return ESP_ERR_INVALID_STATE;
    w.alarm.fire = expired;
    w.running = true;
    w.timeoutNs = int64_t(timeoutMs) * 1'000'000;
    w.panic = panic;
    feed();
    return ESP_OK;
}

esp_err_t velorin_twdt_deinit(int generation)
{
    noteGeneration(generation);
    Watchdog &w = wdt();
    if (!w.running || !w.entries.empty())
        return ESP_ERR_INVALID_STATE;
    w.running = false;
    velorin::disarmAlarm(w.alarm);
    return ESP_OK;
}

esp_err_t velorin_twdt_add(TaskHandle_t task, const char *user, void **userHandle, int generation)
{
    noteGeneration(generation);
    Watchdog &w = wdt();
    if (!w.running)
        return ESP_ERR_INVALID_STATE;
    w.alarm.fire = expired;
    auto entry = std::make_unique<Entry>();
    if (user) {
        if (!userHandle)
            return ESP_ERR_INVALID_ARG;
        entry->user = user;
        *userHandle = entry.get();
    } else {
        task = task ? task : xTaskGetCurrentTaskHandle();
        if (findTask(task))
            return ESP_ERR_INVALID_ARG;
        entry->task = task;
    }
    const bool first = w.entries.empty();
    w.entries.push_back(std::move(entry));
    // The idle tasks the board also watches reset it all the time: the period starts now.
    if (first)
        feed();
    return ESP_OK;
}

esp_err_t velorin_twdt_reset(void *userHandle, int generation)
{
    noteGeneration(generation);
    if (!wdt().running)
        return ESP_ERR_INVALID_STATE;
    Entry *e = nullptr;
    if (userHandle) {
        for (const auto &candidate : wdt().entries) {
            if (candidate.get() == userHandle)
                e = candidate.get();
        }
    } else {
        e = findTask(xTaskGetCurrentTaskHandle());
    }
    if (!e)
        return ESP_ERR_NOT_FOUND;
    e->reset = true;
    feedIfAllReset();
    return ESP_OK;
}

esp_err_t velorin_twdt_delete(TaskHandle_t task, void *userHandle, int generation)
{
    noteGeneration(generation);
    Watchdog &w = wdt();
    if (!w.running)
        return ESP_ERR_INVALID_STATE;
    if (!userHandle)
        task = task ? task : xTaskGetCurrentTaskHandle();
    for (auto it = w.entries.begin(); it != w.entries.end(); ++it) {
        if ((userHandle && it->get() == userHandle) || (!userHandle && (*it)->task == task)) {
            w.entries.erase(it);
            if (w.entries.empty())
                velorin::disarmAlarm(w.alarm);
            else
                feedIfAllReset();
            return ESP_OK;
        }
    }
    return ESP_ERR_INVALID_ARG;
}

esp_err_t velorin_twdt_status(TaskHandle_t task)
{
    if (!wdt().running)
        return ESP_ERR_INVALID_STATE;
    return findTask(task ? task : xTaskGetCurrentTaskHandle()) ? ESP_OK : ESP_ERR_NOT_FOUND;
}

} // extern "C"

// The loop task's watchdog (cores/esp32/main.cpp): fed before each loop() once enabled.
void enableLoopWDT()
{
    if (velorin_twdt_add(xTaskGetHandle("loopTask"), nullptr, nullptr, 0) != ESP_OK)
        log_e("Failed to add loop task to WDT");
    else
        loopWdtEnabled = true;
}

void disableLoopWDT()
{
    if (loopWdtEnabled && velorin_twdt_delete(xTaskGetHandle("loopTask"), nullptr, 0) != ESP_OK)
        log_e("Failed to remove loop task from WDT");
    loopWdtEnabled = false;
}

void feedLoopWDT()
{
    if (velorin_twdt_reset(nullptr, 0) != ESP_OK)
        log_e("Failed to feed WDT! Please enable loop task WDT");
}

// Called by the firmware's main loop before each loop().
void velorinBeforeLoop()
{
    if (loopWdtEnabled)
        velorin_twdt_reset(nullptr, 0);
}
