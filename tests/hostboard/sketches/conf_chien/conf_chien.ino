// The task watchdog's panic reboots the board, which then says why (esp_reset_reason 6);
// RTC_NOINIT_ATTR keeps its value through that reset, RTC_DATA_ATTR does not.
#include <esp_task_wdt.h>

RTC_NOINIT_ATTR int garde;
RTC_DATA_ATTR int donnees = 0;

void setup()
{
    Serial.begin(115200);
    Serial.printf("boot raison=%d garde=%d donnees=%d\n", int(esp_reset_reason()),
                  esp_reset_reason() == ESP_RST_TASK_WDT ? garde : -1, donnees);
    if (esp_reset_reason() == ESP_RST_TASK_WDT)
        return;
    garde = 1234;
    donnees = 5678;
    esp_task_wdt_config_t config = {300, 0, true};
    esp_task_wdt_reconfigure(&config);
    esp_task_wdt_add(NULL);
}

void loop()
{
    delay(100);
}
