// LEDC in the 3.x API: a 12-bit channel at 5 kHz on LED1 (IO4), a software fade with
// ledcWrite, then a duty of 1024/4096 (25 %) held; the frequency and duty read back.
// Follows arduino-esp32 libraries/ESP32/examples/AnalogOut/LEDCSoftwareFade/LEDCSoftwareFade.ino;
// ledcReadFreq() gives 0 while the duty is 0 (cores/esp32/esp32-hal-ledc.c).
#define LED1 4

void setup()
{
    Serial.begin(115200);
    const bool attache = ledcAttach(LED1, 5000, 12);
    Serial.printf("attache %d, frequence %u Hz\n", attache, (unsigned)ledcReadFreq(LED1));
    for (int luminosite = 0; luminosite <= 256; luminosite += 4) {
        ledcWrite(LED1, (4096 / 256) * min(luminosite, 256));
        delay(5);
    }
    Serial.printf("rapport apres fondu %u\n", (unsigned)ledcRead(LED1));
    ledcWrite(LED1, 1024);
    Serial.printf("rapport %u, frequence %u Hz\n", (unsigned)ledcRead(LED1), (unsigned)ledcReadFreq(LED1));
}

void loop()
{
}
