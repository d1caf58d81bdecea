// Serial echo on UART0 at 115200 baud: every character typed comes back; Enter
// starts a new line with a coloured prompt, Backspace erases.

const char *const PROMPT = "\x1b[1;32mvelorin\x1b[0m:\x1b[1;34mecho\x1b[0m> ";

void prompt()
{
    Serial.print(PROMPT);
}

void setup()
{
    Serial.begin(115200);
    Serial.println();
    Serial.println("\x1b[1;33mEcho serie Velorin\x1b[0m - tapez du texte");
    prompt();
}

void loop()
{
    while (Serial.available() > 0) {
        const int c = Serial.read();
        if (c == '\r' || c == '\n') {
            Serial.print("\r\n");
            prompt();
        } else if (c == 0x08 || c == 0x7F) {
            Serial.print("\b \b");
        } else {
            Serial.write(uint8_t(c));
        }
    }
    delay(1);
}
