#pragma once

// Arduino API of the board's ESP32 for firmwares compiled for the host.
// Everything here is written on the board services of guest/runtime.h.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "WString.h"
#include "Print.h"
#include "Stream.h"
#include "HardwareSerial.h"
#include "Esp.h"

#define ESP_ARDUINO_VERSION_VAL(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define ESP_ARDUINO_VERSION_MAJOR 3
#define ESP_ARDUINO_VERSION_MINOR 0
#define ESP_ARDUINO_VERSION_PATCH 0
#define ESP_ARDUINO_VERSION ESP_ARDUINO_VERSION_VAL(3, 0, 0)
#define ARDUINO 10819
#define ARDUINO_ARCH_ESP32 1
#define ESP32 1
#define VELORIN_HOST_FIRMWARE 1

#define IRAM_ATTR
#define ARDUINO_ISR_ATTR
#define DRAM_ATTR
#define PROGMEM
#define PSTR(s) (s)
#define F(s) (s)

typedef uint8_t byte;
typedef uint16_t word;
typedef bool boolean;

constexpr uint8_t LOW = 0x0;
constexpr uint8_t HIGH = 0x1;

// Pin modes, with the bit layout of the ESP32 core.
constexpr uint8_t INPUT = 0x01;
constexpr uint8_t OUTPUT = 0x03;
constexpr uint8_t PULLUP = 0x04;
constexpr uint8_t INPUT_PULLUP = 0x05;
constexpr uint8_t PULLDOWN = 0x08;
constexpr uint8_t INPUT_PULLDOWN = 0x09;
constexpr uint8_t OPEN_DRAIN = 0x10;
constexpr uint8_t OUTPUT_OPEN_DRAIN = 0x13;

// Interrupt modes.
constexpr int RISING = 0x01;
constexpr int FALLING = 0x02;
constexpr int CHANGE = 0x03;

constexpr int LED_BUILTIN = 2;
constexpr int NOT_AN_INTERRUPT = -1;
#define digitalPinToInterrupt(p) ((p) < 40 ? (p) : NOT_AN_INTERRUPT)

// ADC attenuations (accepted; the host ADC is linear over 0..3300 mV).
typedef enum { ADC_0db, ADC_2_5db, ADC_6db, ADC_11db } adc_attenuation_t;

constexpr double PI = 3.1415926535897932384626433832795;
constexpr double HALF_PI = 1.5707963267948966192313216916398;
constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr double DEG_TO_RAD = 0.017453292519943295769236907684886;
constexpr double RAD_TO_DEG = 57.295779513082320876798154814105;
constexpr double EULER = 2.718281828459045235360287471352;

#define radians(deg) ((deg) * DEG_TO_RAD)
#define degrees(rad) ((rad) * RAD_TO_DEG)
#define sq(x) ((x) * (x))
#define lowByte(w) ((uint8_t)((w) & 0xff))
#define highByte(w) ((uint8_t)((w) >> 8))
#define bit(b) (1UL << (b))
#define bitRead(value, b) (((value) >> (b)) & 0x01)
#define bitSet(value, b) ((value) |= (1UL << (b)))
#define bitClear(value, b) ((value) &= ~(1UL << (b)))
#define bitWrite(value, b, bitvalue) ((bitvalue) ? bitSet(value, b) : bitClear(value, b))

using std::abs;
using std::isinf;
using std::isnan;
using std::round;

template <class T, class U>
constexpr auto min(const T &a, const U &b) -> typename std::common_type<T, U>::type
{
    return b < a ? b : a;
}

template <class T, class U>
constexpr auto max(const T &a, const U &b) -> typename std::common_type<T, U>::type
{
    return a < b ? b : a;
}

template <class T, class L, class H>
constexpr auto constrain(const T &x, const L &low, const H &high) -> typename std::common_type<T, L, H>::type
{
    return x < low ? low : (high < x ? high : x);
}

#define _min(a, b) min((a), (b))
#define _max(a, b) max((a), (b))

// Digital and analog I/O.
void pinMode(uint8_t pin, uint8_t mode);
void digitalWrite(uint8_t pin, uint8_t value);
int digitalRead(uint8_t pin);
uint16_t analogRead(uint8_t pin);
uint32_t analogReadMilliVolts(uint8_t pin);
void analogReadResolution(uint8_t bits);
void analogSetAttenuation(adc_attenuation_t attenuation);
void analogSetPinAttenuation(uint8_t pin, adc_attenuation_t attenuation);

// Time.
unsigned long millis();
unsigned long micros();
void delay(uint32_t ms);
void delayMicroseconds(uint32_t us);
void yield();

// Interrupts on input levels; the handler runs on the firmware's thread.
void attachInterrupt(uint8_t pin, void (*handler)(void), int mode);
void attachInterruptArg(uint8_t pin, void (*handler)(void *), void *arg, int mode);
void detachInterrupt(uint8_t pin);
inline void interrupts() {}
inline void noInterrupts() {}

typedef int portMUX_TYPE;
#define portMUX_INITIALIZER_UNLOCKED 0
#define portENTER_CRITICAL(mux) ((void)(mux))
#define portEXIT_CRITICAL(mux) ((void)(mux))
#define portENTER_CRITICAL_ISR(mux) ((void)(mux))
#define portEXIT_CRITICAL_ISR(mux) ((void)(mux))

// Maths. map() answers out_min for an empty input range instead of dividing by zero.
long map(long x, long in_min, long in_max, long out_min, long out_max);
long random(long howbig);
long random(long howsmall, long howbig);
void randomSeed(unsigned long seed);
uint32_t esp_random();

// LEDC, Arduino-ESP32 2.x: channels 0..15 set up then attached to pins.
uint32_t ledcSetup(uint8_t channel, uint32_t freq, uint8_t resolutionBits);
void ledcAttachPin(uint8_t pin, uint8_t channel);
void ledcDetachPin(uint8_t pin);

// LEDC, Arduino-ESP32 3.x: pins attached to a channel chosen by the core or given.
bool ledcAttach(uint8_t pin, uint32_t freq, uint8_t resolutionBits);
bool ledcAttachChannel(uint8_t pin, uint32_t freq, uint8_t resolutionBits, uint8_t channel);
bool ledcDetach(uint8_t pin);

// Shared by both generations: `target` is a pin attached with ledcAttach or
// ledcAttachChannel, otherwise a channel number.
bool ledcWrite(uint8_t target, uint32_t duty);
uint32_t ledcRead(uint8_t target);
uint32_t ledcReadFreq(uint8_t target);
uint32_t ledcWriteTone(uint8_t target, uint32_t freq);

// Sketch entry points.
void setup();
void loop();
