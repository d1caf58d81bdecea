// FreeRTOS on one core: a task runs and deletes itself, a binary semaphore, a notification,
// a queue, a mutex shared by two tasks, an event group, a task deleted by another. Follows arduino-esp32 tests/validation/multitasking/multitasking.ino
// (the two-core parts: see deux_coeurs; the stack high-water mark: marge_pile).
#include <unity.h>

#define PILE 4096
#define ATTENTE_MS 5000

static void attends(volatile bool &drapeau)
{
    const unsigned long debut = millis();
    while (!drapeau && millis() - debut < ATTENTE_MS)
        delay(10);
}

static volatile bool tacheLancee = false;

static void tacheSimple(void *)
{
    tacheLancee = true;
    vTaskDelete(NULL);
}

void test_creation(void)
{
    TEST_ASSERT_EQUAL(pdPASS, xTaskCreate(tacheSimple, "simple", PILE, NULL, 1, NULL));
    attends(tacheLancee);
    TEST_ASSERT_TRUE(tacheLancee);
}

static SemaphoreHandle_t semaphore;
static volatile int valeurDonnee = 0;
static volatile int valeurVue = 0;
static volatile bool consommateurFini = false;

static void producteur(void *)
{
    for (int i = 1; i <= 5; ++i) {
        valeurDonnee = i;
        xSemaphoreGive(semaphore);
        delay(10);
    }
    vTaskDelete(NULL);
}

static void consommateur(void *)
{
    for (int i = 0; i < 5; ++i) {
        if (xSemaphoreTake(semaphore, pdMS_TO_TICKS(ATTENTE_MS)) == pdTRUE)
            valeurVue = valeurDonnee;
    }
    consommateurFini = true;
    vTaskDelete(NULL);
}

void test_semaphore(void)
{
    semaphore = xSemaphoreCreateBinary();
    TEST_ASSERT_NOT_NULL(semaphore);
    xTaskCreate(consommateur, "conso", PILE, NULL, 1, NULL);
    xTaskCreate(producteur, "prod", PILE, NULL, 1, NULL);
    attends(consommateurFini);
    TEST_ASSERT_TRUE(consommateurFini);
    TEST_ASSERT_EQUAL(5, valeurVue);
    vSemaphoreDelete(semaphore);
}

static volatile bool notifiee = false;
static volatile uint32_t valeurNotifiee = 0;

static void attendNotification(void *)
{
    uint32_t v = 0;
    if (xTaskNotifyWait(0, 0xFFFFFFFF, &v, pdMS_TO_TICKS(ATTENTE_MS)) == pdTRUE) {
        valeurNotifiee = v;
        notifiee = true;
    }
    vTaskDelete(NULL);
}

void test_notification(void)
{
    TaskHandle_t tache = NULL;
    xTaskCreate(attendNotification, "notif", PILE, NULL, 1, &tache);
    TEST_ASSERT_NOT_NULL(tache);
    delay(50);
    xTaskNotify(tache, 0xBEEF, eSetValueWithOverwrite);
    attends(notifiee);
    TEST_ASSERT_TRUE(notifiee);
    TEST_ASSERT_EQUAL_HEX32(0xBEEF, valeurNotifiee);
}

static QueueHandle_t file;

static void remplisFile(void *)
{
    for (int i = 1; i <= 10; ++i) {
        xQueueSend(file, &i, pdMS_TO_TICKS(1000));
        delay(5);
    }
    vTaskDelete(NULL);
}

void test_file(void)
{
    file = xQueueCreate(10, sizeof(int));
    TEST_ASSERT_NOT_NULL(file);
    xTaskCreate(remplisFile, "file", PILE, NULL, 1, NULL);
    int somme = 0;
    for (int i = 0; i < 10; ++i) {
        int v = 0;
        if (xQueueReceive(file, &v, pdMS_TO_TICKS(ATTENTE_MS)) == pdTRUE)
            somme += v;
    }
    TEST_ASSERT_EQUAL(55, somme);
    vQueueDelete(file);
}

static SemaphoreHandle_t mutex;
static int compteurPartage = 0;
static volatile bool mutexA = false;
static volatile bool mutexB = false;

static void incremente(void *fin)
{
    for (int i = 0; i < 1000; ++i) {
        xSemaphoreTake(mutex, portMAX_DELAY);
        ++compteurPartage;
        xSemaphoreGive(mutex);
    }
    *static_cast<volatile bool *>(fin) = true;
    vTaskDelete(NULL);
}

void test_mutex(void)
{
    mutex = xSemaphoreCreateMutex();
    TEST_ASSERT_NOT_NULL(mutex);
    xTaskCreate(incremente, "mutA", PILE, (void *)&mutexA, 1, NULL);
    xTaskCreate(incremente, "mutB", PILE, (void *)&mutexB, 1, NULL);
    attends(mutexA);
    attends(mutexB);
    TEST_ASSERT_EQUAL(2000, compteurPartage);
    vSemaphoreDelete(mutex);
}

static EventGroupHandle_t groupe;
static volatile bool groupeFini = false;
static volatile EventBits_t bitsVus = 0;

static void attendBits(void *)
{
    bitsVus = xEventGroupWaitBits(groupe, 0x3, pdTRUE, pdTRUE, pdMS_TO_TICKS(ATTENTE_MS));
    groupeFini = true;
    vTaskDelete(NULL);
}

void test_groupe(void)
{
    groupe = xEventGroupCreate();
    TEST_ASSERT_NOT_NULL(groupe);
    xTaskCreate(attendBits, "bits", PILE, NULL, 1, NULL);
    delay(50);
    xEventGroupSetBits(groupe, 0x1);
    delay(50);
    TEST_ASSERT_FALSE(groupeFini);
    xEventGroupSetBits(groupe, 0x2);
    attends(groupeFini);
    TEST_ASSERT_TRUE(groupeFini);
    TEST_ASSERT_BITS(0x3, 0x3, bitsVus);
}

static volatile bool tacheDebut = false;

static void tacheSansFin(void *)
{
    tacheDebut = true;
    for (;;)
        delay(100);
}

void test_suppression(void)
{
    TaskHandle_t tache = NULL;
    xTaskCreate(tacheSansFin, "sans_fin", PILE, NULL, 1, &tache);
    TEST_ASSERT_NOT_NULL(tache);
    attends(tacheDebut);
    TEST_ASSERT_TRUE(tacheDebut);
    vTaskDelete(tache);
    delay(100);
}

void setup()
{
    Serial.begin(115200);
    UNITY_BEGIN();
    RUN_TEST(test_creation);
    RUN_TEST(test_semaphore);
    RUN_TEST(test_notification);
    RUN_TEST(test_file);
    RUN_TEST(test_mutex);
    RUN_TEST(test_groupe);
    RUN_TEST(test_suppression);
    UNITY_END();
}

void loop()
{
}
