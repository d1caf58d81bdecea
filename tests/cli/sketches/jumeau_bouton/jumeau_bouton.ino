// A task pinned to core 0 attaches the interrupt of BP1 (IO14, high when pressed): the
// handler runs on core 0 at the press while loop() computes on core 1.

volatile int coeurAppui = -1;
volatile unsigned long appuiA = 0;

void ARDUINO_ISR_ATTR surAppui()
{
    coeurAppui = int(xPortGetCoreID());
    appuiA = millis();
}

void surCoeur0(void *)
{
    pinMode(14, INPUT);
    attachInterrupt(14, surAppui, RISING);
    Serial.println("attente de BP1");
    while (coeurAppui < 0)
        vTaskDelay(1);
    Serial.printf("appui sur le coeur %d a %lu ms\n", coeurAppui, appuiA);
    vTaskDelete(nullptr);
}

void setup()
{
    Serial.begin(115200);
    xTaskCreatePinnedToCore(surCoeur0, "bouton", 4096, nullptr, 1, nullptr, 0);
}

void loop()
{
    static volatile uint32_t calculs = 0;
    calculs = calculs + 1;
}
