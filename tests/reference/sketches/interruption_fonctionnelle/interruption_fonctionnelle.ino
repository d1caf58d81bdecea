// attachInterrupt with a std::function: a lambda that captures the button it counts for.
// Follows arduino-esp32 libraries/ESP32/examples/GPIO/FunctionalInterrupt/FunctionalInterrupt.ino
// (BP1 on IO14 is 1 when pressed, hence RISING).
#include <FunctionalInterrupt.h>

struct Compteur {
    uint8_t broche;
    volatile uint32_t appuis = 0;
};

Compteur bp1 { 14 };

void setup()
{
    Serial.begin(115200);
    pinMode(bp1.broche, INPUT);
    attachInterrupt(bp1.broche, std::bind([](Compteur *c) { ++c->appuis; }, &bp1), RISING);
    Serial.println("pret");
}

void loop()
{
    static uint32_t vus = 0;
    if (bp1.appuis != vus) {
        vus = bp1.appuis;
        Serial.printf("BP1 appuye %u fois\n", (unsigned)vus);
    }
    delay(1);
}
