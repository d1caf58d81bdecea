// A 2.x timer every second (divider 80: 1 MHz), its interrupt counting inside a critical
// section and giving a semaphore; loop() prints each alarm; IO0, the BOOT button, stops it
// when pressed (pulled high otherwise). Follows arduino-esp32
// libraries/ESP32/examples/Timer/RepeatTimer/RepeatTimer.ino (the 2.x version).
hw_timer_t *minuterie = nullptr;
SemaphoreHandle_t semaphoreAlarme;
portMUX_TYPE verrou = portMUX_INITIALIZER_UNLOCKED;
volatile uint32_t alarmes = 0;
volatile uint32_t derniereAlarmeMs = 0;

void ARDUINO_ISR_ATTR surAlarme()
{
    portENTER_CRITICAL_ISR(&verrou);
    ++alarmes;
    derniereAlarmeMs = millis();
    portEXIT_CRITICAL_ISR(&verrou);
    xSemaphoreGiveFromISR(semaphoreAlarme, NULL);
}

void setup()
{
    Serial.begin(115200);
    pinMode(0, INPUT);
    semaphoreAlarme = xSemaphoreCreateBinary();
    minuterie = timerBegin(0, 80, true);
    timerAttachInterrupt(minuterie, &surAlarme, true);
    timerAlarmWrite(minuterie, 1000000, true);
    timerAlarmEnable(minuterie);
}

void loop()
{
    if (xSemaphoreTake(semaphoreAlarme, 0) == pdTRUE) {
        portENTER_CRITICAL(&verrou);
        const uint32_t n = alarmes;
        const uint32_t t = derniereAlarmeMs;
        portEXIT_CRITICAL(&verrou);
        Serial.printf("alarme %u a %u ms\n", n, t);
    }
    if (digitalRead(0) == LOW && minuterie) {
        timerEnd(minuterie);
        minuterie = nullptr;
        Serial.println("minuterie arretee");
    }
}
