// GPIO interrupts, one with an argument, one without: BP1 (IO14) and BP2 (IO12), 1 when
// pressed, on their rising edge; loop() prints the counts. Follows arduino-esp32
// libraries/ESP32/examples/GPIO/GPIOInterrupt/GPIOInterrupt.ino (this board's buttons
// pull up when pressed, hence RISING).
struct Bouton {
    const uint8_t broche;
    volatile uint32_t appuis;
    volatile bool appuye;
};

Bouton bp1 = { 14, 0, false };
Bouton bp2 = { 12, 0, false };

void ARDUINO_ISR_ATTR surBouton(void *arg)
{
    Bouton *b = static_cast<Bouton *>(arg);
    b->appuis += 1;
    b->appuye = true;
}

void ARDUINO_ISR_ATTR surBp2()
{
    bp2.appuis += 1;
    bp2.appuye = true;
}

void setup()
{
    Serial.begin(115200);
    pinMode(bp1.broche, INPUT);
    attachInterruptArg(bp1.broche, surBouton, &bp1, RISING);
    pinMode(bp2.broche, INPUT);
    attachInterrupt(bp2.broche, surBp2, RISING);
    Serial.println("pret");
}

void loop()
{
    if (bp1.appuye) {
        bp1.appuye = false;
        Serial.printf("BP1 appuye %u fois\n", (unsigned)bp1.appuis);
        if (bp1.appuis == 2) {
            detachInterrupt(bp1.broche);
            Serial.println("BP1 detache");
        }
    }
    if (bp2.appuye) {
        bp2.appuye = false;
        Serial.printf("BP2 appuye %u fois\n", (unsigned)bp2.appuis);
    }
    delay(1);
}
