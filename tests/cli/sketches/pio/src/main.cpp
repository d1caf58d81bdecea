// SPDX-License-Identifier: GPL-3.0-or-later
// The blink example as a PlatformIO project, in the 2.x calls of the core its platform selects.
#include <Arduino.h>

void setup()
{
    Serial.begin(115200);
    Serial.printf("clignote: LED1 a 5 Hz, LED2 suit BP1 (coeur %d, exercice %d)\n", ESP_ARDUINO_VERSION_MAJOR,
                  EXERCICE);
    ledcSetup(0, 5, 8);
    ledcAttachPin(4, 0);
    ledcWrite(0, 128);
    pinMode(2, OUTPUT);
    pinMode(14, INPUT);
}

void loop()
{
    digitalWrite(2, digitalRead(14));
    delay(5);
}
