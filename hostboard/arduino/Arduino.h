// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Arduino API of the board's ESP32 for firmwares compiled for the host.
// Everything here is written on the board services of guest/runtime.h.

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "sdkconfig.h"
#include "binary.h"
#include "esp_attr.h"

#include "WString.h"
#include "Print.h"
#include "Stream.h"
#include "HardwareSerial.h"
#include "Esp.h"

// Core generation: 3 (default) or 2, chosen by velorin-firmware --core. Each exposes
// only its own API, so that a sketch built here builds for the board's core too.
#ifndef VELORIN_ARDUINO_CORE
#define VELORIN_ARDUINO_CORE 3
#endif

#define ESP_ARDUINO_VERSION_VAL(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#if VELORIN_ARDUINO_CORE == 2
#define ESP_ARDUINO_VERSION_MAJOR 2
#define ESP_ARDUINO_VERSION_MINOR 0
#define ESP_ARDUINO_VERSION_PATCH 17
#define ESP_IDF_VERSION_MAJOR 4
#define ESP_IDF_VERSION_MINOR 4
#define ESP_IDF_VERSION_PATCH 7
#else
#define ESP_ARDUINO_VERSION_MAJOR 3
#define ESP_ARDUINO_VERSION_MINOR 0
#define ESP_ARDUINO_VERSION_PATCH 7
#define ESP_IDF_VERSION_MAJOR 5
#define ESP_IDF_VERSION_MINOR 1
#define ESP_IDF_VERSION_PATCH 4
#endif
#define ESP_ARDUINO_VERSION \
    ESP_ARDUINO_VERSION_VAL(ESP_ARDUINO_VERSION_MAJOR, ESP_ARDUINO_VERSION_MINOR, ESP_ARDUINO_VERSION_PATCH)
#define ESP_IDF_VERSION_VAL(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define ESP_IDF_VERSION ESP_IDF_VERSION_VAL(ESP_IDF_VERSION_MAJOR, ESP_IDF_VERSION_MINOR, ESP_IDF_VERSION_PATCH)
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

// Maths. map() answers out_min for an empty input range instead of dividing by zero.
long map(long x, long in_min, long in_max, long out_min, long out_max);
long random(long howbig);
long random(long howsmall, long howbig);
void randomSeed(unsigned long seed);

// Text helpers of the core.
char *dtostrf(double value, signed char width, unsigned char precision, char *buffer);
inline bool isAlphaNumeric(int c) { return std::isalnum(c) != 0; }
inline bool isAlpha(int c) { return std::isalpha(c) != 0; }
inline bool isAscii(int c) { return (c & ~0x7F) == 0; }
inline bool isWhitespace(int c) { return c == ' ' || c == '\t'; }
inline bool isControl(int c) { return std::iscntrl(c) != 0; }
inline bool isDigit(int c) { return std::isdigit(c) != 0; }
inline bool isGraph(int c) { return std::isgraph(c) != 0; }
inline bool isLowerCase(int c) { return std::islower(c) != 0; }
inline bool isPrintable(int c) { return std::isprint(c) != 0; }
inline bool isPunct(int c) { return std::ispunct(c) != 0; }
inline bool isSpace(int c) { return std::isspace(c) != 0; }
inline bool isUpperCase(int c) { return std::isupper(c) != 0; }
inline bool isHexadecimalDigit(int c) { return std::isxdigit(c) != 0; }
inline int toAscii(int c) { return c & 0x7F; }
inline int toLowerCase(int c) { return std::tolower(c); }
inline int toUpperCase(int c) { return std::toupper(c); }

// Pulses and bit-banged shifts on GPIO, timed on the board's clock.
unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeoutUs = 1000000L);
unsigned long pulseInLong(uint8_t pin, uint8_t state, unsigned long timeoutUs = 1000000L);
#define LSBFIRST 0
#define MSBFIRST 1
uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder);
void shiftOut(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder, uint8_t value);

// DAC on GPIO 25 and 26. The stand-in has no analog output: the pin is driven as a
// digital output, high from 1.65 V (value 128) up, as the board's inputs would read it.
void dacWrite(uint8_t pin, uint8_t value);
void dacDisable(uint8_t pin);

// ADC settings. Readings stay linear over 0..3300 mV whatever the attenuation.
void analogSetWidth(uint8_t bits);
void analogSetClockDiv(uint8_t divider);
#if VELORIN_ARDUINO_CORE == 2
bool adcAttachPin(uint8_t pin);
void analogSetCycles(uint8_t cycles);
void analogSetSamples(uint8_t samples);
#endif

// PWM through LEDC, 1 kHz and 8 bits until set. 255 at 8 bits is fully on.
void analogWrite(uint8_t pin, int value);
#if VELORIN_ARDUINO_CORE == 2
void analogWriteResolution(uint8_t bits);
void analogWriteFrequency(uint32_t freq);
#else
void analogWriteResolution(uint8_t pin, uint8_t bits);
void analogWriteFrequency(uint8_t pin, uint32_t freq);
#endif

// Notes for ledcWriteNote: NOTE_A at octave 4 is 440 Hz.
typedef enum { NOTE_C, NOTE_Cs, NOTE_D, NOTE_Eb, NOTE_E, NOTE_F, NOTE_Fs, NOTE_G, NOTE_Gs, NOTE_A, NOTE_Bb, NOTE_B, NOTE_MAX } note_t;

#if VELORIN_ARDUINO_CORE == 2
// LEDC, Arduino-ESP32 2.x: channels 0..15 set up then attached to pins.
uint32_t ledcSetup(uint8_t channel, uint32_t freq, uint8_t resolutionBits);
void ledcAttachPin(uint8_t pin, uint8_t channel);
void ledcDetachPin(uint8_t pin);
void ledcWrite(uint8_t channel, uint32_t duty);
uint32_t ledcRead(uint8_t channel);
uint32_t ledcReadFreq(uint8_t channel);
uint32_t ledcWriteTone(uint8_t channel, uint32_t freq);
uint32_t ledcWriteNote(uint8_t channel, note_t note, uint8_t octave);
uint32_t ledcChangeFrequency(uint8_t channel, uint32_t freq, uint8_t resolutionBits);
void setToneChannel(uint8_t channel = 0);
#else
// LEDC, Arduino-ESP32 3.x: pins attached to a channel chosen by the core or given.
bool ledcAttach(uint8_t pin, uint32_t freq, uint8_t resolutionBits);
bool ledcAttachChannel(uint8_t pin, uint32_t freq, uint8_t resolutionBits, uint8_t channel);
bool ledcDetach(uint8_t pin);
bool ledcWrite(uint8_t pin, uint32_t duty);
uint32_t ledcRead(uint8_t pin);
uint32_t ledcReadFreq(uint8_t pin);
uint32_t ledcWriteTone(uint8_t pin, uint32_t freq);
uint32_t ledcWriteNote(uint8_t pin, note_t note, uint8_t octave);
uint32_t ledcChangeFrequency(uint8_t pin, uint32_t freq, uint8_t resolutionBits);
bool ledcOutputInvert(uint8_t pin, bool invert);
// Hardware fades, stepped every millisecond of board time.
bool ledcFade(uint8_t pin, uint32_t startDuty, uint32_t targetDuty, int maxFadeTimeMs);
bool ledcFadeWithInterrupt(uint8_t pin, uint32_t startDuty, uint32_t targetDuty, int maxFadeTimeMs,
                           void (*userFunc)(void));
bool ledcFadeWithInterruptArg(uint8_t pin, uint32_t startDuty, uint32_t targetDuty, int maxFadeTimeMs,
                              void (*userFunc)(void *), void *arg);
#endif

// Square wave on a pin through LEDC; a duration ends it on its own.
void tone(uint8_t pin, unsigned int frequency, unsigned long duration = 0);
void noTone(uint8_t pin);

// LEDC timer widths of the IDF driver, as sketches pass them for the resolution.
typedef enum {
    LEDC_TIMER_1_BIT = 1, LEDC_TIMER_2_BIT, LEDC_TIMER_3_BIT, LEDC_TIMER_4_BIT, LEDC_TIMER_5_BIT,
    LEDC_TIMER_6_BIT, LEDC_TIMER_7_BIT, LEDC_TIMER_8_BIT, LEDC_TIMER_9_BIT, LEDC_TIMER_10_BIT,
    LEDC_TIMER_11_BIT, LEDC_TIMER_12_BIT, LEDC_TIMER_13_BIT, LEDC_TIMER_14_BIT, LEDC_TIMER_15_BIT,
    LEDC_TIMER_16_BIT, LEDC_TIMER_17_BIT, LEDC_TIMER_18_BIT, LEDC_TIMER_19_BIT, LEDC_TIMER_20_BIT,
    LEDC_TIMER_BIT_MAX,
} ledc_timer_bit_t;

// GPIO numbers of the IDF driver.
typedef enum {
    GPIO_NUM_NC = -1,
    GPIO_NUM_0 = 0, GPIO_NUM_1, GPIO_NUM_2, GPIO_NUM_3, GPIO_NUM_4, GPIO_NUM_5, GPIO_NUM_6, GPIO_NUM_7,
    GPIO_NUM_8, GPIO_NUM_9, GPIO_NUM_10, GPIO_NUM_11, GPIO_NUM_12, GPIO_NUM_13, GPIO_NUM_14, GPIO_NUM_15,
    GPIO_NUM_16, GPIO_NUM_17, GPIO_NUM_18, GPIO_NUM_19, GPIO_NUM_20, GPIO_NUM_21, GPIO_NUM_22, GPIO_NUM_23,
    GPIO_NUM_25 = 25, GPIO_NUM_26, GPIO_NUM_27,
    GPIO_NUM_32 = 32, GPIO_NUM_33, GPIO_NUM_34, GPIO_NUM_35, GPIO_NUM_36, GPIO_NUM_37, GPIO_NUM_38, GPIO_NUM_39,
    GPIO_NUM_MAX,
} gpio_num_t;

#include "pins_arduino.h"
#include "esp_system.h"
#include "esp_sleep.h"
#include "esp32-hal-log.h"
#include "esp_timer.h"
#include "esp32-hal-timer.h"
#include "freertos/FreeRTOS.h"

// The loop task's stack (bytes), 8192 unless the sketch says SET_LOOP_TASK_STACK_SIZE(n).
size_t getArduinoLoopTaskStackSize(void);
#define SET_LOOP_TASK_STACK_SIZE(sz) \
    size_t getArduinoLoopTaskStackSize() { return sz; }

// The task watchdog on the loop task: fed before each loop() once enabled.
void enableLoopWDT();
void disableLoopWDT();
void feedLoopWDT();

// Sketch entry points.
void setup();
void loop();
