// Says which Arduino-ESP32 generation it was built for.

void setup()
{
    Serial.begin(115200);
    Serial.printf("coeur %d\n", ESP_ARDUINO_VERSION_MAJOR);
}

void loop()
{
    delay(100);
}
