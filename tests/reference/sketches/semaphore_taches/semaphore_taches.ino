// Tasks at the idle priority, each given its number through the task parameter, share a
// counting semaphore behind an empty loop(): every second each truck delivers and the
// workers receive. Follows arduino-esp32 libraries/ESP32/examples/FreeRTOS/Semaphore/Semaphore.ino.
SemaphoreHandle_t colis;

void camion(void *parametre)
{
    const int numero = (int)parametre;
    for (;;) {
        xSemaphoreGive(colis);
        Serial.printf("colis livre par le camion %d\n", numero);
        vTaskDelay(1000 / portTICK_PERIOD_MS);
    }
}

void employe(void *parametre)
{
    const int numero = (int)parametre;
    for (;;) {
        xSemaphoreTake(colis, portMAX_DELAY);
        Serial.printf("colis recu par l'employe %d\n", numero);
    }
}

void setup()
{
    Serial.begin(115200);
    colis = xSemaphoreCreateCounting(10, 0);
    for (int i = 0; i < 3; ++i)
        xTaskCreate(camion, "camion", 2048, (void *)i, tskIDLE_PRIORITY, NULL);
    for (int i = 0; i < 2; ++i)
        xTaskCreate(employe, "employe", 2048, (void *)i, tskIDLE_PRIORITY, NULL);
}

void loop()
{
}
