// setup() ends in an empty endless loop, as many examples do: the board sits there and its
// timer interrupt keeps toggling LED2 (IO2) every 50 ms.

const int PIN_LED2 = 2;
hw_timer_t *minuterie = nullptr;
volatile bool allumee = false;

void ARDUINO_ISR_ATTR surAlarme()
{
    allumee = !allumee;
    digitalWrite(PIN_LED2, allumee ? HIGH : LOW);
}

void setup()
{
    Serial.begin(115200);
    pinMode(PIN_LED2, OUTPUT);
    minuterie = timerBegin(1000000);
    timerAttachInterrupt(minuterie, &surAlarme);
    timerAlarm(minuterie, 50000, true, 0);
    Serial.println("attente sans fin");
    while (true);
}

void loop()
{
}
