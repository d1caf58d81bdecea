// A student's sketch with a missing semicolon on line 6.

void setup()
{
    Serial.begin(115200);
    Serial.println("casse")
}

void loop()
{
}
