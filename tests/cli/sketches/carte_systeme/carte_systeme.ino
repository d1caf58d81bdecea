// What the chip says of itself, Ticker callbacks on board time, stack high-water marks from
// the stack really used.
#include <Ticker.h>
#include <esp_chip_info.h>
#include <esp_mac.h>

SET_LOOP_TASK_STACK_SIZE(16 * 1024);

Ticker periodique;
Ticker uneFois;
volatile int tics = 0;
volatile long uneFoisA = -1;
UBaseType_t libreGrosse = 0;
UBaseType_t librePetite = 0;

void grosse(void *)
{
    volatile char tampon[3000];
    for (unsigned i = 0; i < sizeof tampon; ++i)
        tampon[i] = char(i);
    libreGrosse = uxTaskGetStackHighWaterMark(NULL);
    vTaskDelete(NULL);
}

void petite(void *)
{
    librePetite = uxTaskGetStackHighWaterMark(NULL);
    vTaskDelete(NULL);
}

void setup()
{
    Serial.begin(115200);
    esp_chip_info_t info;
    esp_chip_info(&info);
    Serial.printf("puce modele=%d coeurs=%d\n", int(info.model), int(info.cores));
    uint8_t mac[6];
    esp_read_mac(mac, ESP_MAC_WIFI_STA);
    Serial.printf("mac=%02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    Serial.printf("esp32=%d hz=%d coeur arduino=%d led=%d\n", CONFIG_IDF_TARGET_ESP32, CONFIG_FREERTOS_HZ,
                  CONFIG_ARDUINO_RUNNING_CORE, LED_BUILTIN);
    periodique.attach_ms(100, [] { ++tics; });
    uneFois.once(0.25f, [] { uneFoisA = long(millis()); });
    xTaskCreate(grosse, "grosse", 4096, NULL, 2, NULL);
    xTaskCreate(petite, "petite", 4096, NULL, 2, NULL);
    // The loop task's figure moves by a few bytes with the host's stack alignment: only its range.
    const UBaseType_t libreLoop = uxTaskGetStackHighWaterMark(NULL);
    Serial.printf("pile grosse=%u petite=%u loop_au_dela_de_8k=%d\n", unsigned(libreGrosse), unsigned(librePetite),
                  int(libreLoop > 8192 && libreLoop < 16384));
}

void loop()
{
    delay(1000);
    Serial.printf("tics=%d une_fois=%ld active=%d\n", tics, long(uneFoisA), int(uneFois.active()));
}
