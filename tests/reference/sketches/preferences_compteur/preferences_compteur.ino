// Preferences kept across restarts: each boot reads every type, prints it, stores it
// incremented and restarts; the types of the keys are those of the board's NVS.
// Follows arduino-esp32 libraries/Preferences/examples/StartCounter/StartCounter.ino and
// tests/validation/nvs/nvs.ino (three boots: 0, 1, 2).
#include <Preferences.h>

Preferences preferences;

struct Mesure {
    uint8_t id;
    uint16_t valeur;
};

void setup()
{
    Serial.begin(115200);
    preferences.begin("mon-appli", false);
    const unsigned int compteur = preferences.getUInt("compteur", 0);
    const char c = preferences.getChar("char", 'A');
    const int16_t court = preferences.getShort("short", 0);
    const int64_t long64 = preferences.getLong64("long64", 0);
    const float f = preferences.getFloat("float", 0.0f);
    const bool b = preferences.getBool("bool", false);
    const String texte = preferences.getString("str", "str0");
    Mesure m = { 1, 100 };
    preferences.getBytes("struct", &m, sizeof m);
    Serial.printf("demarrage %u : char %c, short %d, long64 %lld, float %.2f, bool %s, str %s, struct {%u,%u}\n",
                  compteur, c, court, static_cast<long long>(long64), f, b ? "vrai" : "faux", texte.c_str(),
                  m.id, m.valeur);
    preferences.putUInt("compteur", compteur + 1);
    preferences.putChar("char", c + 1);
    preferences.putShort("short", court - 1);
    preferences.putLong64("long64", long64 + 10000000000LL);
    preferences.putFloat("float", f + 1.1f);
    preferences.putBool("bool", !b);
    preferences.putString("str", "str" + String(compteur + 1));
    m.id += 1;
    m.valeur += 10;
    preferences.putBytes("struct", &m, sizeof m);
    const bool typesOk = preferences.getType("compteur") == PT_U32 && preferences.getType("char") == PT_I8
        && preferences.getType("short") == PT_I16 && preferences.getType("long64") == PT_I64
        && preferences.getType("float") == PT_BLOB && preferences.getType("bool") == PT_U8
        && preferences.getType("str") == PT_STR && preferences.getType("struct") == PT_BLOB
        && preferences.isKey("compteur") && !preferences.isKey("absente");
    Serial.println(typesOk ? "types conformes" : "types faux");
    preferences.end();
    delay(300);
    if (compteur < 2)
        ESP.restart();
}

void loop()
{
}
