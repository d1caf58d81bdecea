// Ticker: a periodic callback every 100 ms and a one-shot one after 250 ms.
// Follows arduino-esp32 tests/validation/ticker/ticker.ino and libraries/Ticker.
#include <Ticker.h>

Ticker periodique;
Ticker unique;
volatile int battements = 0;
volatile bool coup = false;

void setup()
{
    Serial.begin(115200);
    periodique.attach_ms(100, []() { ++battements; });
    unique.once_ms(250, []() { coup = true; });
    delay(1050);
    periodique.detach();
    Serial.printf("battements %d, coup unique %s\n", battements, coup ? "oui" : "non");
}

void loop()
{
}
