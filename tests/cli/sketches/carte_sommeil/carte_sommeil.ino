// Deep sleep ended by its timer, twice: an RTC_DATA_ATTR counter survives it, a plain one
// starts again; each boot says why it started.
RTC_DATA_ATTR int reveils = 0;
int ordinaire = 0;

void setup()
{
    Serial.begin(115200);
    ++reveils;
    ++ordinaire;
    Serial.printf("boot %d ordinaire=%d raison=%d cause=%d\n", reveils, ordinaire, int(esp_reset_reason()),
                  int(esp_sleep_get_wakeup_cause()));
    if (reveils < 3) {
        esp_sleep_enable_timer_wakeup(500000);
        Serial.flush();
        esp_deep_sleep_start();
    }
    Serial.println("fini");
}

void loop()
{
    delay(100);
}
