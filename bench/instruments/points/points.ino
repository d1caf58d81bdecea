// Prints dots without a line feed, as a firmware waiting for something does.
void setup()
{
    Serial.begin(115200);
}

void loop()
{
    Serial.print(".");
}
