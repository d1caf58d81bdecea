// Line follower for the Zorvelle robot (robot file firmware/suiveur.zvl).
//
// Waits for the start jack (IO23) to be inserted then pulled, follows the tape
// with four analog IR sensors and a PID on the line position, drives the two
// motor choppers with 20 kHz PWM (IO26 left, IO27 right) and stops for good
// when the front limit switch (IO16) touches an obstacle. State and battery
// voltage (divider 33 k / 10 k on IO36) go to the LCD and the serial port.

#include <Wire.h>
#include "rgb_lcd.h"

// Connector pins.
const int PIN_JACK = 23;  // pull-up contact: low while the jack is inserted
const int PIN_FDC = 16;   // limit switch, pull-up contact: low when pressed
const int PIN_BAT = 36;   // battery divider
const int PIN_PWM_LEFT = 26;
const int PIN_PWM_RIGHT = 27;
const int SENSOR_COUNT = 4;
const int PIN_SENSOR[SENSOR_COUNT] = {32, 33, 35, 34};       // left to right
const float SENSOR_X[SENSOR_COUNT] = {-24.0f, -8.0f, 8.0f, 24.0f};  // mm, + to the right

// Motor PWM: channels 0 and 1 share one LEDC timer.
const uint8_t CHANNEL_LEFT = 0;
const uint8_t CHANNEL_RIGHT = 1;
const uint32_t PWM_HZ = 20000;
const uint8_t PWM_BITS = 10;
const float PWM_FULL = float(1u << PWM_BITS);

const float DIVIDER_RATIO = (33000.0f + 10000.0f) / 10000.0f;

// Sensor output over carpet and over the middle of the tape (mV).
const float MV_CARPET = 3150.0f;
const float MV_TAPE = 1950.0f;
const float MIN_LINE_WEIGHT = 0.3f;  // below: no tape under the sensors
const int WIDE_SENSORS = 3;          // this many on tape: a marker, not the line

// Line following: duty cycles in percent, error in mm (line to the right > 0).
const float BASE_DUTY = 45.0f;
const float KP = 2.0f;    // % per mm
const float KI = 0.3f;    // % per mm.s
const float KD = 0.25f;   // % per mm/s
const float I_LIMIT = 10.0f;  // % of integral action at most
const float D_FILTER = 0.4f;  // weight of the new derivative sample
const unsigned long PERIOD_US = 5000;
const unsigned long LOST_TIMEOUT_MS = 1500;

enum State { WAIT_JACK, READY, FOLLOWING, OBSTACLE, LOST };
const char *const STATE_TEXT[] = {"Attente jack", "Pret: tirer jack", "Suivi de ligne", "Obstacle !", "Ligne perdue"};

rgb_lcd lcd;
State state = WAIT_JACK;
float error = 0.0f;
float lastError = 0.0f;
float derivative = 0.0f;
float integral = 0.0f;
float dutyLeft = 0.0f;
float dutyRight = 0.0f;
unsigned long lastStepUs = 0;
unsigned long lineSeenMs = 0;
unsigned long lastReportMs = 0;
unsigned long lastLcdMs = 0;
unsigned long markerCount = 0;
bool onMarker = false;

float batteryVolts()
{
    return analogReadMilliVolts(PIN_BAT) * DIVIDER_RATIO / 1000.0f;
}

void setMotors(float left, float right)
{
    dutyLeft = constrain(left, 0.0f, 100.0f);
    dutyRight = constrain(right, 0.0f, 100.0f);
#if ESP_ARDUINO_VERSION_MAJOR >= 3
    ledcWrite(PIN_PWM_LEFT, uint32_t(dutyLeft * PWM_FULL / 100.0f + 0.5f));
    ledcWrite(PIN_PWM_RIGHT, uint32_t(dutyRight * PWM_FULL / 100.0f + 0.5f));
#else
    ledcWrite(CHANNEL_LEFT, uint32_t(dutyLeft * PWM_FULL / 100.0f + 0.5f));
    ledcWrite(CHANNEL_RIGHT, uint32_t(dutyRight * PWM_FULL / 100.0f + 0.5f));
#endif
}

void showState()
{
    lcd.setCursor(0, 0);
    char row[17];
    snprintf(row, sizeof row, "%-16s", STATE_TEXT[state]);
    lcd.print(row);
}

void showMeasures()
{
    char row[24];
    snprintf(row, sizeof row, "B%4.1fV G%03d D%03d", batteryVolts(), int(dutyLeft + 0.5f), int(dutyRight + 0.5f));
    row[16] = '\0';
    lcd.setCursor(0, 1);
    lcd.print(row);
}

void enter(State next)
{
    state = next;
    if (state != FOLLOWING)
        setMotors(0, 0);
    Serial.printf("[%lu ms] %s, batterie %.2f V\r\n", millis(), STATE_TEXT[state], batteryVolts());
    showState();
    showMeasures();
}

// Line position under the sensors (mm). False when no tape is seen; a wide
// dark band (a side marker) keeps the previous position.
bool linePosition(float &position)
{
    float sum = 0.0f, moment = 0.0f;
    int dark = 0;
    for (int i = 0; i < SENSOR_COUNT; ++i) {
        const float mv = float(analogReadMilliVolts(PIN_SENSOR[i]));
        const float w = constrain((MV_CARPET - mv) / (MV_CARPET - MV_TAPE), 0.0f, 1.0f);
        sum += w;
        moment += w * SENSOR_X[i];
        if (w > 0.5f)
            ++dark;
    }
    if (sum < MIN_LINE_WEIGHT)
        return false;
    const bool marker = dark >= WIDE_SENSORS;
    if (marker && !onMarker)
        ++markerCount;
    onMarker = marker;
    position = marker ? lastError : moment / sum;
    return true;
}

void follow(float dt)
{
    float position = 0.0f;
    if (linePosition(position)) {
        lineSeenMs = millis();
        error = position;
        derivative += D_FILTER * ((error - lastError) / dt - derivative);
        integral = constrain(integral + error * dt, -I_LIMIT / KI, I_LIMIT / KI);
        lastError = error;
        const float correction = KP * error + KI * integral + KD * derivative;
        setMotors(BASE_DUTY + correction, BASE_DUTY - correction);
    } else if (millis() - lineSeenMs > LOST_TIMEOUT_MS) {
        enter(LOST);
    } else {
        // Line lost: pivot on the inner wheel towards the side it was last seen.
        if (lastError >= 0)
            setMotors(BASE_DUTY, 0);
        else
            setMotors(0, BASE_DUTY);
    }
}

void setup()
{
    Serial.begin(115200);
    pinMode(PIN_JACK, INPUT_PULLUP);
    pinMode(PIN_FDC, INPUT_PULLUP);
#if ESP_ARDUINO_VERSION_MAJOR >= 3
    ledcAttachChannel(PIN_PWM_LEFT, PWM_HZ, PWM_BITS, CHANNEL_LEFT);
    ledcAttachChannel(PIN_PWM_RIGHT, PWM_HZ, PWM_BITS, CHANNEL_RIGHT);
#else
    ledcSetup(CHANNEL_LEFT, PWM_HZ, PWM_BITS);
    ledcSetup(CHANNEL_RIGHT, PWM_HZ, PWM_BITS);
    ledcAttachPin(PIN_PWM_LEFT, CHANNEL_LEFT);
    ledcAttachPin(PIN_PWM_RIGHT, CHANNEL_RIGHT);
#endif
    setMotors(0, 0);
    lcd.begin(16, 2);
    lcd.setRGB(0, 80, 255);
    Serial.println("suiveur: Zorvelle prete");
    enter(WAIT_JACK);
}

void loop()
{
    const unsigned long now = millis();
    const bool jackInserted = digitalRead(PIN_JACK) == LOW;
    const bool obstacle = digitalRead(PIN_FDC) == LOW;

    switch (state) {
    case WAIT_JACK:
        if (jackInserted)
            enter(READY);
        break;
    case READY:
        if (!jackInserted) {
            error = lastError = derivative = integral = 0.0f;
            markerCount = 0;
            lineSeenMs = now;
            lastStepUs = micros();
            lcd.setRGB(0, 255, 0);
            enter(FOLLOWING);
        }
        break;
    case FOLLOWING:
        if (obstacle) {
            lcd.setRGB(255, 0, 0);
            enter(OBSTACLE);
        } else if (jackInserted) {
            lcd.setRGB(0, 80, 255);
            enter(READY);
        } else if (micros() - lastStepUs >= PERIOD_US) {
            const unsigned long t = micros();
            follow((t - lastStepUs) / 1e6f);
            lastStepUs = t;
            if (state == LOST)
                lcd.setRGB(255, 128, 0);
        }
        if (state == FOLLOWING && now - lastReportMs >= 500) {
            lastReportMs = now;
            Serial.printf("[%lu ms] e=%+.1f mm G=%.0f%% D=%.0f%% marqueurs=%lu\r\n", now, error, dutyLeft, dutyRight,
                          markerCount);
        }
        break;
    case OBSTACLE:
    case LOST:
        break;
    }

    if (now - lastLcdMs >= 250) {
        lastLcdMs = now;
        showMeasures();
    }
    delay(1);
}
