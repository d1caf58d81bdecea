// analogWrite as in the Arduino examples, fade loop included.

const int ledPin = 4;
const int led2 = 2;
const int motor = 27;

void setup()
{
    Serial.begin(115200);
    analogWrite(ledPin, 128);
    analogWrite(led2, 255);
    analogWriteResolution(motor, 10);
    analogWriteFrequency(motor, 20000);
    analogWrite(motor, 256);
    Serial.println("A set");
    delay(300);
    // The classic fade: up then down, 5 per step.
    for (int b = 0; b <= 255; b += 5) {
        analogWrite(ledPin, b);
        delay(2);
    }
    analogWrite(ledPin, 0);
    Serial.println("B faded");
}

void loop()
{
}
