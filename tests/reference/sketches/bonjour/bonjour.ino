// The smallest program that talks: one line once the port is open.
// Follows arduino-esp32 tests/validation/hello_world/hello_world.ino.
void setup()
{
    Serial.begin(115200);
    while (!Serial) {
    }
    Serial.println("Bonjour Velorin !");
}

void loop()
{
}
