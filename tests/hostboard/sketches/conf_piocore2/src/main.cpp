// A PlatformIO project on the registry's espressif32 platform: Arduino-ESP32 2.x.
#include <Arduino.h>

#if ESP_ARDUINO_VERSION_MAJOR != 2 || CORE_DEBUG_LEVEL != 3
#error "platformio.ini selects core 2 and CORE_DEBUG_LEVEL 3"
#endif

void setup()
{
    Serial.begin(115200);
    ledcSetup(0, 1000, 8);
    ledcAttachPin(LED, 0);
    ledcWrite(0, 128);
    log_i("pret");
}

void loop()
{
}
