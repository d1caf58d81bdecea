// Grove LCD RGB: a greeting with the count of BP3 (IO15) presses on row 0, the
// potentiometer (IO25) voltage on row 1; BP2 (IO12) changes the backlight colour.

#include <Wire.h>
#include "rgb_lcd.h"

const int PIN_BP2 = 12;
const int PIN_BP3 = 15;
const int PIN_POT = 25;

struct Colour {
    uint8_t r, g, b;
};

const Colour COLOURS[] = {
    {255, 255, 255}, {255, 0, 0}, {255, 128, 0}, {255, 255, 0},
    {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255},
};
const int COLOUR_COUNT = sizeof(COLOURS) / sizeof(COLOURS[0]);

rgb_lcd lcd;
int colour = 0;
unsigned long bp3Count = 0;
int lastBp2 = LOW;
int lastBp3 = LOW;
unsigned long lastPotUpdate = 0;

void showCount()
{
    char text[8];
    snprintf(text, sizeof text, "%3lu", bp3Count % 1000);
    lcd.setCursor(13, 0);
    lcd.print(text);
}

void showPot()
{
    const uint32_t mv = analogReadMilliVolts(PIN_POT);
    char text[32];
    snprintf(text, sizeof text, "Pot: %lu.%03lu V   ", (unsigned long)(mv / 1000), (unsigned long)(mv % 1000));
    text[16] = '\0';
    lcd.setCursor(0, 1);
    lcd.print(text);
}

void applyColour()
{
    lcd.setRGB(COLOURS[colour].r, COLOURS[colour].g, COLOURS[colour].b);
}

void setup()
{
    Serial.begin(115200);
    pinMode(PIN_BP2, INPUT);
    pinMode(PIN_BP3, INPUT);
    lcd.begin(16, 2);
    applyColour();
    lcd.setCursor(0, 0);
    lcd.print("Bonjour! BP3:");
    showCount();
    showPot();
    Serial.println("lcd: pret");
}

void loop()
{
    const int bp2 = digitalRead(PIN_BP2);
    if (bp2 == HIGH && lastBp2 == LOW) {
        colour = (colour + 1) % COLOUR_COUNT;
        applyColour();
        Serial.printf("lcd: couleur %d\r\n", colour);
    }
    lastBp2 = bp2;

    const int bp3 = digitalRead(PIN_BP3);
    if (bp3 == HIGH && lastBp3 == LOW) {
        ++bp3Count;
        showCount();
        Serial.printf("lcd: BP3 x %lu\r\n", bp3Count);
    }
    lastBp3 = bp3;

    if (millis() - lastPotUpdate >= 200) {
        lastPotUpdate = millis();
        showPot();
    }
    delay(10);
}
