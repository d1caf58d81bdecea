// A boot counter in Preferences and one in EEPROM, as in the examples.
#include <EEPROM.h>
#include <Preferences.h>

Preferences preferences;

void setup()
{
    Serial.begin(115200);
    preferences.begin("my-app", false);
    unsigned int counter = preferences.getUInt("counter", 0);
    counter++;
    preferences.putUInt("counter", counter);
    String name = preferences.getString("name", "none");
    preferences.putString("name", "Zorvelle");
    preferences.end();

    EEPROM.begin(16);
    uint8_t boots = EEPROM.read(0);
    if (boots == 255)
        boots = 0;
    EEPROM.write(0, boots + 1);
    EEPROM.commit();

    Serial.printf("boot %u eeprom %u name %s\n", counter, boots + 1, name.c_str());
}

void loop()
{
}
