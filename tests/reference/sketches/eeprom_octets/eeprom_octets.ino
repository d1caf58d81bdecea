// readBytes/writeBytes and the dirty flag of the core's EEPROM.
// Follows arduino-esp32 tests/validation/eeprom/eeprom.ino (test_read_write_bytes,
// test_*dirty*).
#include <EEPROM.h>
#include <unity.h>

void setUp(void)
{
    EEPROM.begin(64);
}

void tearDown(void)
{
    EEPROM.end();
}

void test_octets(void)
{
    const uint8_t donnees[] = { 1, 2, 3, 4, 5 };
    TEST_ASSERT_EQUAL(5, (int)EEPROM.writeBytes(0, donnees, sizeof donnees));
    uint8_t lus[5] = {};
    TEST_ASSERT_EQUAL(5, (int)EEPROM.readBytes(0, lus, sizeof lus));
    TEST_ASSERT_EQUAL_MEMORY(donnees, lus, 5);
}

void test_modifiee(void)
{
    EEPROM.write(5, 0xAA);
    TEST_ASSERT_TRUE(EEPROM.commit());
    TEST_ASSERT_FALSE(EEPROM.isDirty());
    EEPROM.write(5, 0xAA);
    TEST_ASSERT_FALSE(EEPROM.isDirty());
    EEPROM.write(5, 0x55);
    TEST_ASSERT_TRUE(EEPROM.isDirty());
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_octets);
    RUN_TEST(test_modifiee);
    UNITY_END();
}

void loop()
{
}
