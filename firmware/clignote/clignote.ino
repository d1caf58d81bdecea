// LED1 (IO4) blinks at 5 Hz, 50 % through the LEDC PWM; LED2 (IO2) follows
// push button BP1 (IO14, high when pressed).

const int PIN_LED1 = 4;
const int PIN_LED2 = 2;
const int PIN_BP1 = 14;

const uint32_t BLINK_HZ = 5;
const uint8_t BLINK_BITS = 8;
const uint32_t HALF_DUTY = 1u << (BLINK_BITS - 1);

#if ESP_ARDUINO_VERSION_MAJOR < 3
const uint8_t LED1_CHANNEL = 0;
#endif

void setup()
{
    Serial.begin(115200);
    Serial.println("clignote: LED1 a 5 Hz, LED2 suit BP1");

#if ESP_ARDUINO_VERSION_MAJOR >= 3
    ledcAttach(PIN_LED1, BLINK_HZ, BLINK_BITS);
    ledcWrite(PIN_LED1, HALF_DUTY);
#else
    ledcSetup(LED1_CHANNEL, BLINK_HZ, BLINK_BITS);
    ledcAttachPin(PIN_LED1, LED1_CHANNEL);
    ledcWrite(LED1_CHANNEL, HALF_DUTY);
#endif

    pinMode(PIN_LED2, OUTPUT);
    pinMode(PIN_BP1, INPUT);
}

void loop()
{
    digitalWrite(PIN_LED2, digitalRead(PIN_BP1));
    delay(5);
}
