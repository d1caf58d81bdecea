// Two counters written together inside a critical section, each with a little computing in
// between: a 20 kHz timer interrupt and a task of higher priority on the same core check
// that they never see one without the other.

portMUX_TYPE verrou = portMUX_INITIALIZER_UNLOCKED;
volatile uint32_t premier = 0;
volatile uint32_t second = 0;
volatile uint32_t verifsIsr = 0;
volatile uint32_t dechiresIsr = 0;
volatile uint32_t verifsTache = 0;
volatile uint32_t dechiresTache = 0;
volatile uint32_t bruit = 0;
hw_timer_t *minuterie = nullptr;

void ARDUINO_ISR_ATTR surAlarme()
{
    portENTER_CRITICAL_ISR(&verrou);
    ++verifsIsr;
    if (premier != second)
        ++dechiresIsr;
    portEXIT_CRITICAL_ISR(&verrou);
}

void surveillante(void *)
{
    for (;;) {
        vTaskDelay(1);
        ++verifsTache;
        if (premier != second)
            ++dechiresTache;
    }
}

void setup()
{
    Serial.begin(115200);
    xTaskCreatePinnedToCore(surveillante, "surveillante", 4096, nullptr, 5, nullptr, 1);
    minuterie = timerBegin(1000000);
    timerAttachInterrupt(minuterie, &surAlarme);
    timerAlarm(minuterie, 50, true, 0);
}

void loop()
{
    static unsigned long bilanA = 1000;
    for (int n = 0; n < 1000; ++n) {
        taskENTER_CRITICAL(&verrou);
        ++premier;
        for (int i = 0; i < 20; ++i)
            bruit = bruit * 31 + i;
        ++second;
        taskEXIT_CRITICAL(&verrou);
    }
    if (millis() >= bilanA) {
        bilanA += 1000;
        Serial.printf("isr %s, tache %s\n", verifsIsr > 1000 && dechiresIsr == 0 ? "intacts" : "dechires",
                      verifsTache > 100 && dechiresTache == 0 ? "intacts" : "dechires");
    }
}
