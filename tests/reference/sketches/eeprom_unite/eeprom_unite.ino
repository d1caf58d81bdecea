// The emulated EEPROM of the core: size, bytes, every typed accessor, strings, put/get of a
// structure, the data pointer, addresses beyond the end; commit() then a second begin()
// reads back what was committed. Follows arduino-esp32 tests/validation/eeprom/eeprom.ino
// (isDirty, readBytes and writeBytes: see eeprom_octets).
#include <EEPROM.h>
#include <unity.h>

#define TAILLE 128

void setUp(void)
{
    EEPROM.begin(TAILLE);
}

void tearDown(void)
{
    EEPROM.end();
}

void test_taille(void)
{
    TEST_ASSERT_EQUAL(TAILLE, (int)EEPROM.length());
}

void test_octets(void)
{
    EEPROM.write(0, 0x11);
    EEPROM.write(1, 0x22);
    TEST_ASSERT_EQUAL_HEX8(0x11, EEPROM.read(0));
    TEST_ASSERT_EQUAL_HEX8(0x22, EEPROM.read(1));
}

void test_types(void)
{
    EEPROM.writeChar(0, -42);
    TEST_ASSERT_EQUAL_INT8(-42, EEPROM.readChar(0));
    EEPROM.writeUShort(0, 60000);
    TEST_ASSERT_EQUAL_UINT16(60000, EEPROM.readUShort(0));
    EEPROM.writeInt(0, -123456);
    TEST_ASSERT_EQUAL_INT32(-123456, EEPROM.readInt(0));
    EEPROM.writeULong(0, 2999999999UL);
    TEST_ASSERT_EQUAL_UINT32(2999999999UL, EEPROM.readULong(0));
    const int64_t grand = -9000000000LL;
    EEPROM.writeLong64(0, grand);
    const int64_t relu = EEPROM.readLong64(0);
    TEST_ASSERT_EQUAL_MEMORY(&grand, &relu, sizeof grand);
    EEPROM.writeFloat(0, 3.14159f);
    TEST_ASSERT_EQUAL_FLOAT(3.14159f, EEPROM.readFloat(0));
    EEPROM.writeDouble(0, 2.718281828459045);
    TEST_ASSERT_EQUAL_DOUBLE(2.718281828459045, EEPROM.readDouble(0));
    EEPROM.writeBool(0, true);
    TEST_ASSERT_TRUE(EEPROM.readBool(0));
}

void test_textes(void)
{
    EEPROM.writeString(0, "Bonjour");
    TEST_ASSERT_EQUAL_STRING("Bonjour", EEPROM.readString(0).c_str());
    EEPROM.writeString(0, "");
    TEST_ASSERT_EQUAL_STRING("", EEPROM.readString(0).c_str());
}

void test_structure(void)
{
    struct Charge {
        uint8_t id;
        uint16_t valeur;
        float reel;
    };
    const Charge ecrite = { 42, 1000, 2.5f };
    EEPROM.put(0, ecrite);
    Charge lue = {};
    EEPROM.get(0, lue);
    TEST_ASSERT_EQUAL_UINT8(42, lue.id);
    TEST_ASSERT_EQUAL_UINT16(1000, lue.valeur);
    TEST_ASSERT_EQUAL_FLOAT(2.5f, lue.reel);
}

void test_pointeur(void)
{
    uint8_t *p = EEPROM.getDataPtr();
    TEST_ASSERT_NOT_NULL(p);
    p[0] = 0xDE;
    TEST_ASSERT_EQUAL_HEX8(0xDE, EEPROM.read(0));
}

void test_hors_limites(void)
{
    EEPROM.write(0, 0xCA);
    EEPROM.write(TAILLE, 0xFF);
    TEST_ASSERT_EQUAL_HEX8(0xCA, EEPROM.read(0));
    TEST_ASSERT_EQUAL_HEX8(0, EEPROM.read(TAILLE + 10));
    TEST_ASSERT_EQUAL(0, (int)EEPROM.writeInt(TAILLE - 2, 0x12345678));
}

void test_commit(void)
{
    EEPROM.writeUInt(8, 0xC0FFEE);
    TEST_ASSERT_TRUE(EEPROM.commit());
    EEPROM.end();
    EEPROM.begin(TAILLE);
    TEST_ASSERT_EQUAL_HEX32(0xC0FFEE, EEPROM.readUInt(8));
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_taille);
    RUN_TEST(test_octets);
    RUN_TEST(test_types);
    RUN_TEST(test_textes);
    RUN_TEST(test_structure);
    RUN_TEST(test_pointeur);
    RUN_TEST(test_hors_limites);
    RUN_TEST(test_commit);
    UNITY_END();
}

void loop()
{
}
