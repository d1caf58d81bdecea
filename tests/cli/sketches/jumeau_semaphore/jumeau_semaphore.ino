// The pattern of the core's FreeRTOS Semaphore example: tasks at the idle priority, free of
// affinity, give and take a counting semaphore while loop() is empty. They run on core 0.

SemaphoreHandle_t colis;

void livreur(void *parametre)
{
    const int numero = int(intptr_t(parametre));
    for (int k = 0; k < 2; ++k) {
        xSemaphoreGive(colis);
        Serial.printf("colis livre par %d\n", numero);
        vTaskDelay(pdMS_TO_TICKS(300));
    }
    vTaskDelete(nullptr);
}

void magasinier(void *parametre)
{
    const int numero = int(intptr_t(parametre));
    for (;;) {
        xSemaphoreTake(colis, portMAX_DELAY);
        Serial.printf("colis recu par %d\n", numero);
    }
}

void setup()
{
    Serial.begin(115200);
    colis = xSemaphoreCreateCounting(10, 0);
    for (int i = 0; i < 3; ++i)
        xTaskCreate(livreur, "livreur", 2048, (void *)intptr_t(i), tskIDLE_PRIORITY, nullptr);
    for (int i = 0; i < 2; ++i)
        xTaskCreate(magasinier, "magasinier", 2048, (void *)intptr_t(i), tskIDLE_PRIORITY, nullptr);
}

void loop()
{
}
