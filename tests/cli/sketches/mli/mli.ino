// LEDC outputs as a meter sees them: IO4 fully on, then at half duty at 5 kHz, then off;
// IO2 plays a 440 Hz tone all along.

void setup()
{
    Serial.begin(115200);
    tone(2, 440);
    ledcAttach(4, 5000, 8);
    ledcWrite(4, 255); // the largest value of 8 bits: fully on
    Serial.println("plein");
    delay(200);
    ledcWrite(4, 128);
    Serial.println("moitie");
    delay(200);
    ledcWrite(4, 0);
    Serial.println("eteint");
}

void loop()
{
    delay(10);
}
