// Build check: every function of the core's API that a classroom sketch reaches
// for, with the default core. Nothing here is meant to run.
#include <EEPROM.h>
#include <Preferences.h>
#include <SPI.h>
#include <WiFi.h>
#include <Wire.h>
#include "esp_log.h"
#include "esp_timer.h"
#include "freertos/FreeRTOS.h"
#include "freertos/queue.h"
#include "freertos/semphr.h"
#include "freertos/task.h"
#include "freertos/timers.h"

static const char *TAG = "api";
portMUX_TYPE mux = portMUX_INITIALIZER_UNLOCKED;

void IRAM_ATTR isr() {}
void isrArg(void *) {}
void task(void *) { vTaskDelete(NULL); }
void timerCallback(void *) {}
void softTimer(TimerHandle_t) {}

void setup()
{
    char text[16];
    // PWM, tones and notes.
    analogWriteResolution(4, 10);
    analogWriteFrequency(4, 5000);
    analogWrite(4, 512);
    ledcAttach(2, 1000, LEDC_TIMER_10_BIT);
    ledcAttachChannel(27, 1000, 10, 3);
    ledcChangeFrequency(2, 2000, 10);
    ledcWrite(2, 100);
    ledcWriteTone(2, 440);
    note_t note = NOTE_A;
    ledcWriteNote(2, note, 4);
    (void)ledcRead(2);
    (void)ledcReadFreq(2);
    ledcFade(2, 0, 1023, 100);
    ledcFadeWithInterrupt(2, 1023, 0, 100, isr);
    ledcFadeWithInterruptArg(2, 1023, 0, 100, isrArg, nullptr);
    ledcOutputInvert(2, true);
    ledcDetach(2);
    tone(25, 440, 100);
    noTone(25);
    dacWrite(25, 128);

    // Time, tasks and synchronisation.
    vTaskDelay(pdMS_TO_TICKS(10) / portTICK_PERIOD_MS);
    TickType_t last = xTaskGetTickCount();
    vTaskDelayUntil(&last, 5);
    TaskHandle_t handle;
    xTaskCreate(task, "t", 2048, nullptr, 1, &handle);
    xTaskCreatePinnedToCore(task, "p", 2048, nullptr, 1, nullptr, 0);
    SemaphoreHandle_t binary = xSemaphoreCreateBinary();
    SemaphoreHandle_t mutex = xSemaphoreCreateMutex();
    SemaphoreHandle_t counting = xSemaphoreCreateCounting(3, 0);
    BaseType_t woken = pdFALSE;
    xSemaphoreGive(binary);
    xSemaphoreTake(binary, 0);
    xSemaphoreGiveFromISR(counting, &woken);
    xSemaphoreTakeFromISR(counting, &woken);
    xSemaphoreTake(mutex, portMAX_DELAY);
    xSemaphoreGive(mutex);
    QueueHandle_t queue = xQueueCreate(4, sizeof(int));
    int item = 1;
    xQueueSend(queue, &item, 0);
    xQueueSendFromISR(queue, &item, &woken);
    xQueueReceive(queue, &item, 0);
    xQueueReceiveFromISR(queue, &item, &woken);
    portYIELD_FROM_ISR(woken);
    portENTER_CRITICAL(&mux);
    portEXIT_CRITICAL(&mux);
    portENTER_CRITICAL_ISR(&mux);
    portEXIT_CRITICAL_ISR(&mux);

    // Timers.
    hw_timer_t *timer = timerBegin(1000000);
    timerAttachInterrupt(timer, isr);
    timerAlarm(timer, 1000, true, 0);
    timerStop(timer);
    timerWrite(timer, 0);
    timerStart(timer);
    (void)timerRead(timer);
    timerEnd(timer);
    esp_timer_create_args_t args = {};
    args.callback = timerCallback;
    esp_timer_handle_t handleTimer;
    esp_timer_create(&args, &handleTimer);
    esp_timer_start_periodic(handleTimer, 1000);
    esp_timer_stop(handleTimer);
    esp_timer_start_once(handleTimer, 1000);
    (void)esp_timer_get_time();
    TimerHandle_t soft = xTimerCreate("soft", pdMS_TO_TICKS(100), pdTRUE, nullptr, softTimer);
    xTimerStart(soft, 0);

    // Text, pins, pulses, ADC.
    dtostrf(3.14159, 6, 2, text);
    bool c = isDigit('1') && isAlpha('a') && isSpace(' ') && isAlphaNumeric('z') && isUpperCase('A')
        && isLowerCase('a') && isPunct('!') && isHexadecimalDigit('f') && isPrintable('x') && isWhitespace('\t')
        && isControl('\n') && isGraph('x') && isAscii('a');
    (void)c;
    (void)pulseIn(14, HIGH, 1000);
    (void)pulseInLong(14, LOW, 1000);
    gpio_num_t pin = GPIO_NUM_4;
    pinMode(pin, OUTPUT);
    analogReadResolution(10);
    analogSetWidth(12);
    analogSetAttenuation(ADC_11db);
    analogSetPinAttenuation(34, ADC_6db);
    log_e("erreur %d", 1);
    log_w("attention");
    log_i("info");
    log_d("debug");
    ESP_LOGE(TAG, "erreur %d", 2);
    ESP_LOGW(TAG, "attention");
    ESP_LOGI(TAG, "info");
    ESP_LOGD(TAG, "debug");

    // Buses and storage.
    SPI.begin();
    (void)SPI.transfer(0);
    Wire.begin();
    WiFi.begin("ssid", "password");
    (void)WiFi.status();
    Preferences preferences;
    preferences.begin("api");
    preferences.putInt("k", 1);
    preferences.end();
    EEPROM.begin(8);
    EEPROM.write(0, 1);
    EEPROM.commit();
}

void loop()
{
}
