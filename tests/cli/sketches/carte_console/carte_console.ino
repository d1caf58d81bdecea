// Serial and console as on the board: what Serial prints before begin() is lost, while printf,
// puts and ets_printf reach UART0 all the same; serialEvent() echoes a line; IO0 (the BOOT
// strap) reads high even with the internal pull-down; attachInterrupt takes a std::function.
#include <FunctionalInterrupt.h>
#include <rom/ets_sys.h>

struct Compteur {
    volatile int appuis = 0;
    void surAppui() { ++appuis; }
};
Compteur bp1;

void setup()
{
    Serial.println("perdu avant begin");
    printf("console avant begin %d\n", 1);
    puts("puts avant begin");
    ets_printf("rom avant begin %d\n", 2);
    Serial.begin(115200);
    Serial.println("pret");
    Serial.printf("io0=%d\n", digitalRead(0));
    pinMode(0, INPUT_PULLDOWN);
    Serial.printf("io0 pulldown=%d io4=%d\n", digitalRead(0), digitalRead(4));
    pinMode(14, INPUT);
    attachInterrupt(14, std::bind(&Compteur::surAppui, &bp1), RISING);
}

void loop()
{
    static int vus = 0;
    if (bp1.appuis != vus) {
        vus = bp1.appuis;
        printf("appuis=%d\n", vus);
    }
    delay(10);
}

void serialEvent()
{
    const String ligne = Serial.readStringUntil('\n');
    Serial.printf("echo:%s\n", ligne.c_str());
}
