// SPI with nothing on the bus, Wi-Fi without radio.
#include <SPI.h>
#include <WiFi.h>

const char *ssid = "MonReseau";
const char *password = "motdepasse";

void setup()
{
    Serial.begin(115200);
    SPI.begin();
    SPI.beginTransaction(SPISettings(1000000, MSBFIRST, SPI_MODE0));
    digitalWrite(SS, LOW);
    uint8_t id = SPI.transfer(0x9F);
    uint16_t word16 = SPI.transfer16(0x1234);
    uint8_t buffer[4] = {1, 2, 3, 4};
    SPI.transfer(buffer, sizeof buffer);
    digitalWrite(SS, HIGH);
    SPI.endTransaction();
    Serial.printf("A spi=%02X %04X %02X%02X%02X%02X\n", id, word16, buffer[0], buffer[1], buffer[2], buffer[3]);

    WiFi.mode(WIFI_STA);
    WiFi.begin(ssid, password);
    Serial.print("Connecting");
    const unsigned long t0 = millis();
    while (WiFi.status() != WL_CONNECTED && millis() - t0 < 2000) {
        delay(500);
        Serial.print(".");
    }
    Serial.println();
    Serial.printf("B status=%d connected=%d ip=%s\n", WiFi.status(), WiFi.isConnected(),
                  WiFi.localIP().toString().c_str());
    int n = WiFi.scanNetworks();
    Serial.printf("C networks=%d\n", n);
}

void loop()
{
}
