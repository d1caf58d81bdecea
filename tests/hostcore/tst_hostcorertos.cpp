// SPDX-License-Identifier: GPL-3.0-or-later
// The host core's scheduler and timers on the fake board, where time moves only when
// the firmware waits: exact figures for delays, timer rates, callback instants and
// the order in which tasks run.
#include <QtTest>

#include "Arduino.h"
#include "fakeruntime.h"
#include "freertos/timers.h"

namespace {

QStringList journal;
QueueHandle_t queue;
SemaphoreHandle_t mutex;
SemaphoreHandle_t timerSemaphore;
volatile uint32_t ticks = 0;
int64_t oneShotAt = -1;
int shared = 0;

uint64_t epoch = 0;  // each test starts later than the last: the scheduler's clock never goes back

void note(const QString &line)
{
    journal << QStringLiteral("%1 %2").arg(micros() - epoch).arg(line);
}

void onTimer()
{
    ++ticks;
    xSemaphoreGiveFromISR(timerSemaphore, nullptr);
}

void producer(void *)
{
    for (int i = 1; i <= 3; ++i) {
        note(QStringLiteral("send %1").arg(i));
        xQueueSend(queue, &i, portMAX_DELAY);
        vTaskDelay(pdMS_TO_TICKS(10));
    }
    vTaskDelete(nullptr);
}

void consumer(void *)
{
    for (int n = 0; n < 3; ++n) {
        int v = 0;
        xQueueReceive(queue, &v, portMAX_DELAY);
        note(QStringLiteral("got %1").arg(v));
    }
    vTaskDelete(nullptr);
}

void counter(void *)
{
    for (int i = 0; i < 50; ++i) {
        xSemaphoreTake(mutex, portMAX_DELAY);
        const int v = shared;
        taskYIELD();
        shared = v + 1;
        xSemaphoreGive(mutex);
        vTaskDelay(1);
    }
    vTaskDelete(nullptr);
}

} // namespace

class TestHostCoreRtos : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fake::reset();
        epoch += 1'000'000'000;
        fake::board().now = epoch;
    }

    void delaysLastTheirTicks_data();
    void delaysLastTheirTicks();
    void hardwareTimerRate();
    void timerRestartOnlyZeroes();
    void espTimerInstants();
    void tasksQueuesAndMutex();
    void softwareTimers();
    void tasksOnTheirCores_data();
    void tasksOnTheirCores();
    void spinlockAcrossCores();
};

void TestHostCoreRtos::delaysLastTheirTicks_data()
{
    QTest::addColumn<int>("startUs");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("endUs");
    QTest::newRow("10 ms from a tick") << 0 << 10 << 10000;
    QTest::newRow("10 ms mid-tick ends on the tick") << 400 << 10 << 10000;
    QTest::newRow("1 tick") << 2000 << 1 << 3000;
}

void TestHostCoreRtos::delaysLastTheirTicks()
{
    QFETCH(int, startUs);
    QFETCH(int, ticks);
    QFETCH(int, endUs);
    const uint64_t base = epoch;
    fake::board().now = base + uint64_t(startUs);
    const TickType_t before = xTaskGetTickCount();
    vTaskDelay(pdMS_TO_TICKS(ticks));
    QCOMPARE(fake::board().now - base, uint64_t(endUs));
    QCOMPARE(int(xTaskGetTickCount() - before), ticks);
}

void TestHostCoreRtos::hardwareTimerRate()
{
    timerSemaphore = xSemaphoreCreateBinary();
    ticks = 0;
    hw_timer_t *timer = timerBegin(1000000);
    timerAttachInterrupt(timer, onTimer);
    timerAlarm(timer, 1000, true, 0);
    delay(1000);
    QCOMPARE(ticks, 1000u);
    // Every give reaches the task that waits for it.
    int taken = 0;
    xSemaphoreTake(timerSemaphore, 0);
    const unsigned long t0 = millis();
    while (millis() - t0 < 100) {
        if (xSemaphoreTake(timerSemaphore, portMAX_DELAY) == pdTRUE)
            ++taken;
    }
    QCOMPARE(taken, 100);
    timerEnd(timer);
    vSemaphoreDelete(timerSemaphore);
}

// 3.x's timerRestart sets the count to 0 and nothing else (esp32-hal-timer.c): a stopped
// timer stays stopped, a running one counts on from 0.
void TestHostCoreRtos::timerRestartOnlyZeroes()
{
    hw_timer_t *timer = timerBegin(1000000);
    delay(10);
    timerStop(timer);
    const uint64_t stopped = timerRead(timer);
    QVERIFY(stopped >= 10000);
    timerRestart(timer);
    delay(5);
    QCOMPARE(timerRead(timer), uint64_t(0));
    timerStart(timer);
    delay(5);
    timerRestart(timer);
    delay(3);
    const uint64_t counted = timerRead(timer);
    QVERIFY2(counted > 2000 && counted <= 3000, qPrintable(QString::number(counted)));
    timerEnd(timer);
}

void TestHostCoreRtos::espTimerInstants()
{
    fake::board().now += 123;
    esp_timer_create_args_t args = {};
    args.callback = [](void *) { oneShotAt = esp_timer_get_time(); };
    esp_timer_handle_t oneShot;
    QCOMPARE(esp_timer_create(&args, &oneShot), ESP_OK);
    QCOMPARE(esp_timer_start_once(oneShot, 250000), ESP_OK);
    QCOMPARE(esp_timer_start_once(oneShot, 1), ESP_ERR_INVALID_STATE);
    delay(1000);
    QCOMPARE(oneShotAt - int64_t(epoch), int64_t(250'123));
    QCOMPARE(esp_timer_delete(oneShot), ESP_OK);
}

void TestHostCoreRtos::tasksQueuesAndMutex()
{
    journal.clear();
    queue = xQueueCreate(4, sizeof(int));
    mutex = xSemaphoreCreateMutex();
    shared = 0;
    // The consumer, of higher priority, runs at once and waits; each send wakes it.
    xTaskCreate(consumer, "consumer", 2048, nullptr, 2, nullptr);
    xTaskCreate(producer, "producer", 2048, nullptr, 1, nullptr);
    xTaskCreate(counter, "c1", 2048, nullptr, 1, nullptr);
    xTaskCreate(counter, "c2", 2048, nullptr, 1, nullptr);
    QCOMPARE(int(uxTaskGetNumberOfTasks()), 5);  // with the test's own task
    delay(200);
    QCOMPARE(journal, QStringList({"0 send 1", "0 got 1", "10000 send 2", "10000 got 2", "20000 send 3", "20000 got 3"}));
    QCOMPARE(shared, 100);
    QCOMPARE(int(uxTaskGetNumberOfTasks()), 1);
    vQueueDelete(queue);
    vSemaphoreDelete(mutex);
}

void TestHostCoreRtos::softwareTimers()
{
    static int periodic = 0;
    static int64_t onceAt = -1;
    periodic = 0;
    TimerHandle_t every = xTimerCreate("every", pdMS_TO_TICKS(100), pdTRUE, nullptr, [](TimerHandle_t) { ++periodic; });
    TimerHandle_t once = xTimerCreate("once", pdMS_TO_TICKS(250), pdFALSE, nullptr,
                                      [](TimerHandle_t) { onceAt = int64_t(micros()); });
    xTimerStart(every, 0);
    xTimerStart(once, 0);
    delay(1000);
    QCOMPARE(periodic, 10);
    QCOMPARE(onceAt - int64_t(epoch), int64_t(250000));
    QVERIFY(xTimerIsTimerActive(every));
    QVERIFY(!xTimerIsTimerActive(once));
    xTimerDelete(every, 0);
    xTimerDelete(once, 0);
}

void TestHostCoreRtos::tasksOnTheirCores_data()
{
    QTest::addColumn<int>("affinity");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("core");
    QTest::newRow("pinned to 0") << 0 << 1 << 0;
    QTest::newRow("pinned to 1, below loop()") << 1 << 0 << -1;  // never runs: loop() has its core
    QTest::newRow("free, idle priority: the core with time") << int(tskNO_AFFINITY) << 0 << 0;
    QTest::newRow("free, above loop(): preempts it on its core") << int(tskNO_AFFINITY) << 3 << 1;
}

// Where a task runs, seen from the task; the test itself is loop()'s task, on core 1.
void TestHostCoreRtos::tasksOnTheirCores()
{
    QFETCH(int, affinity);
    QFETCH(int, priority);
    QFETCH(int, core);
    static int seenOn;
    seenOn = -1;
    QCOMPARE(int(xPortGetCoreID()), 1);
    TaskHandle_t task;
    xTaskCreatePinnedToCore([](void *) {
        seenOn = int(xPortGetCoreID());
        vTaskSuspend(nullptr);
    }, "where", 2048, nullptr, UBaseType_t(priority), &task, affinity);
    for (int i = 0; i < 5; ++i)
        taskYIELD();  // the test's own task keeps its core busy
    QCOMPARE(seenOn, core);
    vTaskDelete(task);
}

// A lock released on core 0 later in board time than core 1's clock: core 1 spins until then.
void TestHostCoreRtos::spinlockAcrossCores()
{
    static portMUX_TYPE mux = portMUX_INITIALIZER_UNLOCKED;
    static uint64_t releasedAt = 0;
    const uint64_t before = micros();
    xTaskCreatePinnedToCore([](void *) {
        portENTER_CRITICAL(&mux);
        portENTER_CRITICAL(&mux);  // nested on its core
        fake::board().now += 300;  // computing while it holds the lock
        portEXIT_CRITICAL(&mux);
        releasedAt = micros();
        portEXIT_CRITICAL(&mux);
        vTaskDelete(nullptr);
    }, "holder", 2048, nullptr, 1, nullptr, 0);
    taskYIELD();
    QCOMPARE(micros(), before);  // core 1 did not wait for core 0's work
    portENTER_CRITICAL(&mux);
    QCOMPARE(micros(), releasedAt);
    QCOMPARE(micros() - before, uint64_t(300));
    portEXIT_CRITICAL(&mux);
}

QTEST_APPLESS_MAIN(TestHostCoreRtos)
#include "tst_hostcorertos.moc"
