// Deep sleep woken by the timer: RTC memory keeps the boot count, the board reboots after
// each sleep and tells why it woke. Follows arduino-esp32
// libraries/ESP32/examples/DeepSleep/TimerWakeUp/TimerWakeUp.ino (sleeps of 500 ms).
#include <esp_sleep.h>

RTC_DATA_ATTR int demarrages = 0;

void setup()
{
    Serial.begin(115200);
    ++demarrages;
    Serial.printf("demarrage %d\n", demarrages);
    const esp_sleep_wakeup_cause_t cause = esp_sleep_get_wakeup_cause();
    Serial.println(cause == ESP_SLEEP_WAKEUP_TIMER ? "reveil par la minuterie" : "reveil sans minuterie");
    if (demarrages < 3) {
        esp_sleep_enable_timer_wakeup(500000);
        Serial.flush();
        esp_deep_sleep_start();
    }
}

void loop()
{
}
