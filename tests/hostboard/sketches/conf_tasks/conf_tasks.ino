// FreeRTOS tasks, a queue, a mutex and a notification, as in the tutorials.

QueueHandle_t queue;
SemaphoreHandle_t mutex;
TaskHandle_t consumerHandle;
int shared = 0;

void producer(void *)
{
    for (int i = 1; i <= 5; i++) {
        xQueueSend(queue, &i, portMAX_DELAY);
        vTaskDelay(pdMS_TO_TICKS(10));
    }
    xTaskNotifyGive(consumerHandle);
    vTaskDelete(NULL);
}

void consumer(void *)
{
    int value;
    for (int n = 0; n < 5; n++) {
        if (xQueueReceive(queue, &value, portMAX_DELAY) == pdTRUE) {
            Serial.print("got ");
            Serial.println(value);
        }
    }
    ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
    Serial.println("consumer done");
    vTaskDelete(NULL);
}

void counter(void *parameter)
{
    const int step = (int)(intptr_t)parameter;
    for (int i = 0; i < 100; i++) {
        if (xSemaphoreTake(mutex, portMAX_DELAY) == pdTRUE) {
            int v = shared;
            taskYIELD();  // the other counter runs here, and waits for the mutex
            shared = v + step;
            xSemaphoreGive(mutex);
        }
        vTaskDelay(1);
    }
    vTaskDelete(NULL);
}

unsigned long reportAt = 0;

void setup()
{
    Serial.begin(115200);
    delay(200);  // past the boot
    // vTaskDelay(pdMS_TO_TICKS(10)) from a tick boundary: 10 ms, 10 ticks.
    vTaskDelay(1);
    const uint32_t t0 = micros();
    const TickType_t k0 = xTaskGetTickCount();
    vTaskDelay(pdMS_TO_TICKS(10));
    Serial.printf("A delay=%lu ticks=%u\n", (unsigned long)(micros() - t0), unsigned(xTaskGetTickCount() - k0));
    const uint32_t t1 = micros();
    for (int i = 0; i < 100; i++)
        vTaskDelay(pdMS_TO_TICKS(10));
    Serial.printf("A hundred=%lu\n", (unsigned long)(micros() - t1));

    queue = xQueueCreate(10, sizeof(int));
    mutex = xSemaphoreCreateMutex();
    xTaskCreatePinnedToCore(consumer, "consumer", 2048, NULL, 2, &consumerHandle, 1);
    xTaskCreate(producer, "producer", 2048, NULL, 1, NULL);
    xTaskCreate(counter, "c1", 2048, (void *)1, 1, NULL);
    xTaskCreate(counter, "c2", 2048, (void *)2, 1, NULL);
    Serial.printf("B tasks=%u\n", unsigned(uxTaskGetNumberOfTasks()));
    reportAt = millis() + 1000;
}

void loop()
{
    static bool reported = false;
    if (!reported && millis() > reportAt) {
        reported = true;
        Serial.printf("C shared=%d tasks=%u\n", shared, unsigned(uxTaskGetNumberOfTasks()));
    }
    delay(10);
}
