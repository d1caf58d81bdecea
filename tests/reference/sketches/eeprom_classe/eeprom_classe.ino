// Several EEPROM areas, each a named NVS entry of its own size, written and read back.
// Follows arduino-esp32 libraries/EEPROM/examples/eeprom_class/eeprom_class.ino.
#include <EEPROM.h>

EEPROMClass NOMS("eeprom0");
EEPROMClass TAILLES("eeprom1");

void setup()
{
    Serial.begin(115200);
    if (!NOMS.begin(0x500) || !TAILLES.begin(0x200)) {
        Serial.println("echec de begin");
        return;
    }
    NOMS.writeString(0, "Ada Lovelace");
    TAILLES.put(0, 1.65);
    char nom[32] = "";
    double taille = 0;
    NOMS.get(0, nom);
    TAILLES.get(0, taille);
    Serial.printf("nom: %s\n", nom);
    Serial.printf("taille: %.2f\n", taille);
}

void loop()
{
}
