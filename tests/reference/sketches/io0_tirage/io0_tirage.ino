// IO0 is the BOOT strap: every ESP32 board pulls it high, so an input reads 1 until the
// BOOT button is pressed. Follows arduino-esp32 tests/validation/gpio/gpio.ino (BTN 0) and
// libraries/ESP32/examples/Timer/RepeatTimer/RepeatTimer.ino (stop button on IO0).
void setup()
{
    Serial.begin(115200);
    pinMode(0, INPUT);
    Serial.printf("IO0 en entree : %d\n", digitalRead(0));
    pinMode(0, INPUT_PULLUP);
    Serial.printf("IO0 avec tirage : %d\n", digitalRead(0));
}

void loop()
{
}
