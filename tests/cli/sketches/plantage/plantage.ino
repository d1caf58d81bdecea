// A student's sketch that greets as the blink exercise asks, then writes through a null pointer.

void setup()
{
    Serial.begin(115200);
    Serial.println("clignote: LED1 a 5 Hz");
}

void loop()
{
    delay(50);
    volatile int *p = nullptr;
    *p = 1;
}
