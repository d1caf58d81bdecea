// loop() computes without end on core 1; a task pinned to core 0 at the idle priority
// still prints every 100 ms, and one free of affinity, also at the idle priority, runs on
// the core that has time: core 0. The timer that task attaches interrupts core 0.

volatile uint32_t calculs = 0;
volatile int coeurMinuterie = -1;

void ARDUINO_ISR_ATTR surAlarme()
{
    coeurMinuterie = int(xPortGetCoreID());
}

void surCoeur0(void *)
{
    hw_timer_t *minuterie = timerBegin(1000000);
    timerAttachInterrupt(minuterie, &surAlarme);
    timerAlarm(minuterie, 50000, false, 0);
    for (int k = 0; k < 5; ++k) {
        Serial.printf("epinglee coeur %d a %lu ms\n", int(xPortGetCoreID()), (unsigned long)millis());
        vTaskDelay(pdMS_TO_TICKS(100));
    }
    Serial.printf("minuterie coeur %d\n", coeurMinuterie);
    vTaskDelete(nullptr);
}

void libre(void *)
{
    Serial.printf("libre coeur %d\n", int(xPortGetCoreID()));
    vTaskDelete(nullptr);
}

void setup()
{
    Serial.begin(115200);
    Serial.printf("setup coeur %d, %d coeurs\n", int(xPortGetCoreID()), int(ESP.getChipCores()));
    xTaskCreatePinnedToCore(surCoeur0, "coeur0", 4096, nullptr, tskIDLE_PRIORITY, nullptr, 0);
    xTaskCreate(libre, "libre", 4096, nullptr, tskIDLE_PRIORITY, nullptr);
}

void loop()
{
    static bool dit = false;
    if (!dit) {
        dit = true;
        Serial.printf("loop coeur %d\n", int(xPortGetCoreID()));
    }
    for (;;)
        calculs = calculs + 1;
}
