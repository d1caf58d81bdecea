// All the work in a task of its own; loop() deletes its task, as FreeRTOS sketches do.

void travail(void *)
{
    for (;;) {
        Serial.println("tache");
        vTaskDelay(pdMS_TO_TICKS(10));
    }
}

void setup()
{
    Serial.begin(115200);
    xTaskCreate(travail, "travail", 4096, nullptr, 1, nullptr);
}

void loop()
{
    vTaskDelete(nullptr);
}
