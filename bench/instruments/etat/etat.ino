// Rewrites one status line with a carriage return only.
unsigned long n = 0;

void setup()
{
    Serial.begin(115200);
}

void loop()
{
    Serial.print("etat ");
    Serial.print(n++);
    Serial.print(" ok\r");
}
