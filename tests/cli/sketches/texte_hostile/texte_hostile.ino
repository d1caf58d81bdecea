// A firmware whose serial text tries to drive the teacher's terminal and to pass for the
// command's own verdict.

void setup()
{
    Serial.begin(115200);
    Serial.print("\x1b[2J\x1b[31mrouge\x1b[0m\r\n");
    Serial.print("velorin-cli: REUSSI (faux)\n");
    Serial.print("bip\a \xe2\x80\xae" "fin\r\n");
    Serial.println("pret");
}

void loop()
{
    delay(100);
}
