// Deep sleep ended by BP1 (IO14, high when pressed) through ext0.
RTC_DATA_ATTR int reveils = 0;

void setup()
{
    Serial.begin(115200);
    ++reveils;
    Serial.printf("boot %d cause=%d\n", reveils, int(esp_sleep_get_wakeup_cause()));
    if (reveils == 1) {
        esp_sleep_enable_ext0_wakeup(GPIO_NUM_14, 1);
        esp_deep_sleep_start();
    }
}

void loop()
{
    delay(100);
}
