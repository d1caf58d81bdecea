// Arduino-ESP32 2.x calls, removed in 3.x: they build with --core 2 only.

hw_timer_t *timer = NULL;
volatile uint32_t count = 0;

void IRAM_ATTR onTimer()
{
    count++;
}

void setup()
{
    Serial.begin(115200);
    ledcSetup(0, 5000, 8);
    ledcAttachPin(4, 0);
    ledcWrite(0, 128);
    timer = timerBegin(0, 80, true);
    timerAttachInterrupt(timer, &onTimer, true);
    timerAlarmWrite(timer, 1000, true);
    timerAlarmEnable(timer);
    delay(1000);
    Serial.printf("core %d.%d count=%u freq=%u\n", ESP_ARDUINO_VERSION_MAJOR, ESP_ARDUINO_VERSION_MINOR, count,
                  ledcReadFreq(0));
}

void loop()
{
}
