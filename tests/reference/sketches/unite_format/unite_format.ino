// The test framework's output as on the board: a PASS line per test, a FAIL line with what
// was expected, IGNORE, INFO, then the totals. Follows arduino-esp32
// tests/validation/unity/unity.ino, with a failing and an ignored test added on purpose.
#include <unity.h>

static int montages = 0;
static int demontages = 0;

void setUp(void)
{
    ++montages;
}

void tearDown(void)
{
    ++demontages;
}

void test_addition(void)
{
    TEST_ASSERT_EQUAL(4, 2 + 2);
    TEST_ASSERT_EQUAL_STRING("abc", "abc");
    TEST_ASSERT_FLOAT_WITHIN(0.01, 3.14, 3.1416);
}

void test_echec_volontaire(void)
{
    TEST_ASSERT_EQUAL_INT(3, 2 + 2);
    TEST_FAIL_MESSAGE("jamais atteint");
}

void test_ignore(void)
{
    TEST_IGNORE_MESSAGE("pas sur cette carte");
}

void test_montages(void)
{
    TEST_MESSAGE("setUp et tearDown autour de chaque test");
    TEST_ASSERT_EQUAL(4, montages);
    TEST_ASSERT_EQUAL(3, demontages);
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_addition);
    RUN_TEST(test_echec_volontaire);
    RUN_TEST(test_ignore);
    RUN_TEST(test_montages);
    UNITY_END();
}

void loop()
{
}
