// UART0 is also the console: printf goes there before and after Serial.begin(), while
// Serial.print before begin() is lost (the UART is not installed yet).
// Follows arduino-esp32 cores/esp32/esp32-hal-uart.c (uartWrite returns while the UART is not
// installed) and ESP-IDF's console on UART0.
void setup()
{
    Serial.print("perdu avant begin\n");
    printf("console avant begin\n");
    fflush(stdout);
    Serial.begin(115200);
    Serial.println("serie apres begin");
    printf("console apres begin\n");
    fflush(stdout);
}

void loop()
{
}
