// The task watchdog on the loop task (1 s, panic): fed five times, then no more.
#include <esp_task_wdt.h>

void setup()
{
    Serial.begin(115200);
#if ESP_ARDUINO_VERSION_MAJOR >= 3
    esp_task_wdt_config_t config = {1000, 0, true};
    Serial.printf("init=%d\n", int(esp_task_wdt_init(&config)));  // already running
    Serial.printf("reconfigure=%d\n", int(esp_task_wdt_reconfigure(&config)));
#else
    Serial.printf("init=%d\n", int(esp_task_wdt_init(1, true)));
#endif
    Serial.printf("add=%d\n", int(esp_task_wdt_add(NULL)));
}

void loop()
{
    static int tours = 0;
    if (++tours <= 5) {
        esp_task_wdt_reset();
        Serial.printf("tour %d\n", tours);
    }
    delay(300);
}
