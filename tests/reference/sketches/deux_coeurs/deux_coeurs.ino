// Two cores: tasks pinned to core 0 and core 1 see their core's number; two tasks, one per
// core, add to one counter inside a critical section and lose no increment.
// Follows arduino-esp32 tests/validation/multitasking/multitasking.ino
// (test_dual_core_pinning, test_portmux_no_corruption).
#include <unity.h>

#define PILE 4096
#define AJOUTS 100000

static volatile int coeurTache0 = -1;
static volatile int coeurTache1 = -1;

static void noteCoeur(void *resultat)
{
    *static_cast<volatile int *>(resultat) = xPortGetCoreID();
    vTaskDelete(NULL);
}

void test_epinglage(void)
{
    TEST_ASSERT_EQUAL(2, ESP.getChipCores());
    xTaskCreatePinnedToCore(noteCoeur, "c0", PILE, (void *)&coeurTache0, 1, NULL, 0);
    xTaskCreatePinnedToCore(noteCoeur, "c1", PILE, (void *)&coeurTache1, 1, NULL, 1);
    const unsigned long debut = millis();
    while ((coeurTache0 < 0 || coeurTache1 < 0) && millis() - debut < 5000)
        delay(10);
    TEST_ASSERT_EQUAL(0, coeurTache0);
    TEST_ASSERT_EQUAL(1, coeurTache1);
}

static portMUX_TYPE verrou = portMUX_INITIALIZER_UNLOCKED;
static int compteur = 0;
static volatile int finies = 0;

static void ajoute(void *)
{
    for (int i = 0; i < AJOUTS; ++i) {
        portENTER_CRITICAL(&verrou);
        ++compteur;
        portEXIT_CRITICAL(&verrou);
    }
    portENTER_CRITICAL(&verrou);
    ++finies;
    portEXIT_CRITICAL(&verrou);
    vTaskDelete(NULL);
}

void test_section_critique(void)
{
    xTaskCreatePinnedToCore(ajoute, "a0", PILE, NULL, 1, NULL, 0);
    xTaskCreatePinnedToCore(ajoute, "a1", PILE, NULL, 1, NULL, 1);
    const unsigned long debut = millis();
    while (finies < 2 && millis() - debut < 5000)
        delay(10);
    TEST_ASSERT_EQUAL(2, finies);
    TEST_ASSERT_EQUAL(2 * AJOUTS, compteur);
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_epinglage);
    RUN_TEST(test_section_critique);
    UNITY_END();
}

void loop()
{
}
