// A task's stack high-water mark, in bytes as on the board (StackType_t is one byte in the
// ESP32 port): a task of 4096 bytes that used a 256-byte buffer has less than 4096 - 256 left,
// and more than nothing. Follows arduino-esp32 tests/validation/multitasking/multitasking.ino
// (test_stack_watermark).
#include <unity.h>

#define PILE 4096

static volatile UBaseType_t marge = 0;

static void mesureMarge(void *)
{
    volatile char tampon[256];
    for (int i = 0; i < 256; ++i)
        tampon[i] = i;
    marge = uxTaskGetStackHighWaterMark(NULL);
    vTaskDelete(NULL);
}

void test_marge_pile(void)
{
    TEST_ASSERT_EQUAL(1, sizeof(StackType_t));
    xTaskCreate(mesureMarge, "marge", PILE, NULL, 1, NULL);
    const unsigned long debut = millis();
    while (marge == 0 && millis() - debut < 5000)
        delay(10);
    TEST_ASSERT_GREATER_THAN(0, marge);
    TEST_ASSERT_LESS_THAN(PILE - 256, marge);
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_marge_pile);
    UNITY_END();
}

void loop()
{
}
