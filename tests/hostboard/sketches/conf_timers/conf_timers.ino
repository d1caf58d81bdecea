// A 1 kHz hardware timer counting in its ISR, as in the timer tutorials.

hw_timer_t *timer = NULL;
volatile uint32_t isrCounter = 0;
volatile uint32_t lastIsrAt = 0;
portMUX_TYPE timerMux = portMUX_INITIALIZER_UNLOCKED;
SemaphoreHandle_t timerSemaphore;

void ARDUINO_ISR_ATTR onTimer()
{
    portENTER_CRITICAL_ISR(&timerMux);
    isrCounter = isrCounter + 1;
    lastIsrAt = millis();
    portEXIT_CRITICAL_ISR(&timerMux);
    xSemaphoreGiveFromISR(timerSemaphore, NULL);
}

void setup()
{
    Serial.begin(115200);
    timerSemaphore = xSemaphoreCreateBinary();
    timer = timerBegin(1000000);
    timerAttachInterrupt(timer, &onTimer);
    timerAlarm(timer, 1000, true, 0);
    const uint32_t start = isrCounter;
    delay(1000);
    portENTER_CRITICAL(&timerMux);
    const uint32_t count = isrCounter - start;
    portEXIT_CRITICAL(&timerMux);
    Serial.printf("A count=%u\n", count);

    // A busy loop without core calls: the alarms come due at the next call.
    timerStop(timer);
    const uint64_t held = timerRead(timer);
    delay(50);
    Serial.printf("B stopped=%d\n", timerRead(timer) == held);
    timerStart(timer);

    // Semaphore given by the ISR, taken by the loop: 100 in 100 ms.
    int taken = 0;
    xSemaphoreTake(timerSemaphore, 0);
    const uint32_t t0 = millis();
    while (millis() - t0 < 100) {
        if (xSemaphoreTake(timerSemaphore, portMAX_DELAY) == pdTRUE)
            ++taken;
    }
    Serial.printf("C taken=%d\n", taken);

    // One-shot alarm, five reloads then stop.
    timerEnd(timer);
    timer = timerBegin(10000);
    timerAttachInterrupt(timer, &onTimer);
    isrCounter = 0;
    timerAlarm(timer, 100, true, 4);
    delay(200);
    Serial.printf("D reloads=%u read=%llu\n", isrCounter, (unsigned long long)timerReadMillis(timer));
}

void loop()
{
    delay(1000);
}
