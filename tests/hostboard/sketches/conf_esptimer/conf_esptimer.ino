// esp_timer periodic and one-shot callbacks.
#include "esp_timer.h"

volatile int ticks = 0;
volatile int64_t oneShotAt = -1;
int64_t startedAt = 0;

void periodic_timer_callback(void *)
{
    ticks++;
}

void oneshot_timer_callback(void *)
{
    oneShotAt = esp_timer_get_time() - startedAt;
}

void setup()
{
    Serial.begin(115200);
    const esp_timer_create_args_t periodic_timer_args = {
        .callback = &periodic_timer_callback,
        .arg = NULL,
        .dispatch_method = ESP_TIMER_TASK,
        .name = "periodic",
        .skip_unhandled_events = false,
    };
    esp_timer_handle_t periodic_timer;
    ESP_ERROR_CHECK(esp_timer_create(&periodic_timer_args, &periodic_timer));
    esp_timer_create_args_t oneshot_timer_args = {};
    oneshot_timer_args.callback = &oneshot_timer_callback;
    oneshot_timer_args.name = "one-shot";
    esp_timer_handle_t oneshot_timer;
    ESP_ERROR_CHECK(esp_timer_create(&oneshot_timer_args, &oneshot_timer));

    startedAt = esp_timer_get_time();
    ESP_ERROR_CHECK(esp_timer_start_periodic(periodic_timer, 10000));
    ESP_ERROR_CHECK(esp_timer_start_once(oneshot_timer, 250000));
    Serial.printf("A again=%s\n", esp_err_to_name(esp_timer_start_once(oneshot_timer, 1000)));
    delay(1000);
    Serial.printf("B ticks=%d oneshot=%lld active=%d\n", ticks, (long long)oneShotAt,
                  esp_timer_is_active(oneshot_timer));
    ESP_ERROR_CHECK(esp_timer_stop(periodic_timer));
    const int frozen = ticks;
    delay(100);
    Serial.printf("C stopped=%d deleted=%s\n", ticks == frozen, esp_err_to_name(esp_timer_delete(periodic_timer)));
}

void loop()
{
}
