// Hardware timers of the 3.x core: a value written is read back, the alarm's interrupt
// fires and stops once detached, the count follows the timer's frequency.
// Follows arduino-esp32 tests/validation/timer/timer.ino (the XTAL clock test does not
// apply to the ESP32, as upstream).
#include <unity.h>

static hw_timer_t *minuterie = nullptr;
static volatile bool alarme = false;

void setUp(void)
{
    minuterie = timerBegin(4000000);
    TEST_ASSERT_NOT_NULL(minuterie);
    timerStop(minuterie);
    timerWrite(minuterie, 0);
}

void tearDown(void)
{
    timerEnd(minuterie);
}

void ARDUINO_ISR_ATTR surAlarme()
{
    alarme = true;
}

void test_lecture(void)
{
    timerWrite(minuterie, 0xFF);
    TEST_ASSERT_EQUAL(0xFF, timerRead(minuterie));
}

void test_interruption(void)
{
    alarme = false;
    timerAttachInterrupt(minuterie, &surAlarme);
    timerAlarm(minuterie, 4800000, true, 0);  // 1.2 s
    timerStart(minuterie);
    delay(2000);
    TEST_ASSERT_TRUE(alarme);
    timerStop(minuterie);
    timerWrite(minuterie, 0);
    alarme = false;
    timerDetachInterrupt(minuterie);
    timerStart(minuterie);
    delay(2000);
    TEST_ASSERT_FALSE(alarme);
}

void test_frequence(void)
{
    timerStart(minuterie);
    delay(1000);
    const uint64_t a4MHz = timerRead(minuterie);
    timerEnd(minuterie);
    minuterie = timerBegin(8000000);
    delay(1000);
    const uint64_t a8MHz = timerRead(minuterie);
    timerEnd(minuterie);
    minuterie = timerBegin(250000);
    delay(1000);
    const uint64_t a250kHz = timerRead(minuterie);
    TEST_ASSERT_UINT_WITHIN(4000, 4000000, a4MHz);
    TEST_ASSERT_UINT_WITHIN(8000, 8000000, a8MHz);
    TEST_ASSERT_UINT_WITHIN(2500, 250000, a250kHz);
    TEST_ASSERT_EQUAL(250000, timerGetFrequency(minuterie));
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_lecture);
    RUN_TEST(test_interruption);
    RUN_TEST(test_frequence);
    UNITY_END();
}

void loop()
{
}
