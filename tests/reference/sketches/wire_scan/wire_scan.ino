// An I2C scan of the board's bus: the LCD's controller and its backlight answer, nothing
// else. Follows arduino-esp32 libraries/Wire/examples/WireScan/WireScan.ino.
#include <Wire.h>

void setup()
{
    Serial.begin(115200);
    Wire.begin();
    int trouves = 0;
    for (uint8_t adresse = 0x01; adresse < 0x7f; ++adresse) {
        Wire.beginTransmission(adresse);
        const uint8_t erreur = Wire.endTransmission();
        if (erreur == 0) {
            Serial.printf("peripherique I2C en 0x%02X\n", adresse);
            ++trouves;
        } else if (erreur != 2) {
            Serial.printf("erreur %d en 0x%02X\n", erreur, adresse);
        }
    }
    Serial.printf("%d peripheriques\n", trouves);
}

void loop()
{
}
