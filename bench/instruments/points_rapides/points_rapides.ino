// Prints dots without a line feed at 921600 baud: the terminal reaches its block cap in seconds.
void setup()
{
    Serial.begin(921600);
}

void loop()
{
    Serial.print(".");
}
