// LEDC and tone, written as the tutorials do. Phases are announced on the serial
// line; the test reads the LEDC registers in between.

#define BUZZER_PIN 26
#define LED1 4
#define LED2 2

volatile bool fadeDone = false;

void ARDUINO_ISR_ATTR onFadeEnd()
{
    fadeDone = true;
}

void setup()
{
    Serial.begin(115200);
    ledcAttach(LED1, 5000, 8);
    ledcWrite(LED1, 64);  // 25 %
    ledcAttach(LED2, 1000, LEDC_TIMER_8_BIT);
    ledcOutputInvert(LED2, true);
    ledcWrite(LED2, 64);  // inverted: 75 %
    tone(BUZZER_PIN, 440);
    Serial.printf("A tone=%u duty=%u\n", ledcReadFreq(BUZZER_PIN), ledcRead(BUZZER_PIN));
    delay(300);

    tone(BUZZER_PIN, 1000, 200);  // stops on its own after 200 ms
    Serial.printf("B tone=%u\n", ledcReadFreq(BUZZER_PIN));
    delay(400);
    Serial.println("C tone ended");

    ledcWriteNote(LED1, NOTE_A, 5);
    ledcChangeFrequency(LED2, 2000, 10);
    Serial.printf("D note=%u led2=%u\n", ledcReadFreq(LED1), ledcReadFreq(LED2));
    delay(300);

    ledcOutputInvert(LED2, false);
    const unsigned long t0 = millis();
    ledcFadeWithInterrupt(LED2, 0, 1023, 500, onFadeEnd);
    while (!fadeDone)
        delay(1);
    Serial.printf("E fade=%lu duty=%u\n", millis() - t0, ledcRead(LED2));
    noTone(BUZZER_PIN);
}

void loop()
{
    delay(1000);
}
