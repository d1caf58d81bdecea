// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Services the stand-in board gives a host firmware, at the level of the ESP32's
// peripherals. The Arduino core in hostboard/arduino/ is written on top of these
// and nothing else; the guest runtime implements them over the shared state that
// the emulator library reads and writes. No Qt, C++17.

#include <cstddef>
#include <cstdint>

namespace hb {

// GPIO. Numbers are plain ESP32 GPIO numbers (0..39).
enum class PinMode { Input, Output, InputPullUp, InputPullDown };
void pinMode(int gpio, PinMode mode);
void digitalWrite(int gpio, bool level);
bool digitalRead(int gpio);          // inputs: the level the simulator set; outputs: the driven level
int analogReadMilliVolts(int gpio);  // 0..3300; 0 for a pin without analog channel

// Interrupts on input levels set by the simulator. The handler runs on the
// firmware's own thread, between two calls into this runtime, on the core that
// attached it (see the cores below).
enum class Edge { Rising = 1, Falling = 2, Change = 3 };
using Isr = void (*)(void *arg);
void attachInterrupt(int gpio, Isr handler, void *arg, Edge edge);
void detachInterrupt(int gpio);

// Virtual time: follows the wall clock while the machine runs, stands still while paused.
uint64_t micros();
void delayMicroseconds(uint64_t us);
// The ESP32's delay(): sleeps until the ms-th following 1 ms tick of virtual time
// (counted from boot), so that a delay(1) loop runs 1000 times per second whatever
// the host's wake-up latency. delayTicks(0) only yields.
void delayTicks(uint32_t ms);
void yield();

// UARTs 0..2.
// Sets the line speed; bytes then leave at most at baud / 10 per second of virtual
// time, through a 128-byte transmit FIFO (115200 until set; 5 Mbit/s at most, as the ESP32).
void uartSetBaud(int uart, uint32_t baud);
void uartWrite(int uart, const uint8_t *data, size_t size);
int uartAvailable(int uart);
int uartRead(int uart);  // -1 when empty
int uartPeek(int uart);  // -1 when empty
// Waits until every byte written to the UART has left the line.
void uartFlush(int uart);

// The IDF console on UART0, which printf, puts, the logs and ets_printf write to, Serial
// begun or not: each '\n' goes out as "\r\n", at UART0's rate. Before the firmware is
// attached to the board (global constructors), the text waits and goes out at attachment.
void consoleWrite(const char *text, size_t size);

// I2C master on bus 0. start/write answer 0 for ACK, non-zero for NACK.
int i2cStartWrite(uint8_t address7);
int i2cStartRead(uint8_t address7);
int i2cWrite(uint8_t byte);
uint8_t i2cRead();
void i2cStop();

// LEDC, as the ESP32 registers the simulator reads:
// timers 0..3 high-speed, 4..7 low-speed; channels 0..7 high-speed, 8..15 low-speed.
void ledcSetTimerFrequency(int timer, uint32_t hertz);
void ledcSetChannelTimer(int channel, int timerInGroup);  // 0..3
void ledcSetChannelDuty(int channel, float percent);      // 0..100
// Routes a GPIO to an output signal of the GPIO matrix: 71 + channel for LEDC,
// 256 for a plain GPIO output (the reset value).
void gpioRouteSignal(int gpio, int signal);

// The board's flash image, read and written in place (the core keeps its NVS there).
// False without a flash image or outside it.
bool flashRead(uint32_t offset, void *data, size_t size);
bool flashWrite(uint32_t offset, const void *data, size_t size);

// Core hooks. The poll hook runs where the GPIO interrupt handlers run (at the start
// of runtime calls, sleeps included), never nested nor inside a handler: it must not
// switch tasks. The loop hook runs after each loop(), outside any runtime call.
using CoreHook = void (*)();
void setPollHook(CoreHook hook);
void setLoopHook(CoreHook hook);

// Firmwares whose sketch code is instrumented (-fsanitize-coverage=trace-pc): each basic
// block the sketch runs costs board time, so that a busy loop lets the board's time go by.
// Once that time reaches the deadline the core set, or a change of the inputs, the runtime
// runs the GPIO handlers and the poll hook, then the preempt hook, which may switch tasks.
// Not at all while a handler or the poll hook runs.
void setPreemptHook(CoreHook hook);
void setBlockDeadline(int64_t ns);  // board time since boot [ns]; -1: none
// Board time since boot [ns], read without the cost of a call.
int64_t boardNs();
// The loop task was deleted: loop() is not called any more, on purpose.
void loopTaskEnded();
// The loop task's stack below main(), filled with kStackPaint before setup(): [low, high).
// Both null when it was not.
constexpr uint8_t kStackPaint = 0xA5;
void loopStackPainted(const uint8_t **low, const uint8_t **high);

// The board's two cores, run one at a time on the firmware's thread; the core's scheduler
// says which one runs. In simulated time each core has its own clock: the runtime's clock
// (micros(), boardNs(), the block deadline) is the running core's. Core 1 runs at boot.
// setRunningCore makes `core` the running core, its clock at `boardNs` (ignored when the
// time follows the wall clock); GPIO handlers attached from then on belong to it.
void setRunningCore(int core, int64_t boardNs);
// The instant the other core next has work [ns since boot], -1: none or not before the
// running core gives way. The time published to the board is the earliest of both cores;
// a block reaching the horizon with the other core's work before it lets the preempt hook
// switch cores instead of waiting for a grant.
void setOtherCoreWork(int64_t boardNs);
// The horizon the running core may not pass before the board grants more [ns since boot];
// INT64_MAX when the time follows the wall clock.
int64_t horizonNs();
// Interrupts of the running core held back (a critical section) or let through again.
void setInterruptsMasked(bool masked);
// An input changed since `core` last ran its GPIO handlers.
bool interruptsWaiting(int core);
// Runs the running core's pending GPIO handlers and the poll hook, at no cost.
void deliverInterrupts();
// The running core waits for `boardNs` with nothing to run; stops early (false) once an input
// changed on the way, with the running core's handlers run.
bool idleUntil(int64_t boardNs);

// System.
[[noreturn]] void restart();
uint32_t random32();
// The reset that started this boot as esp_reset_reason() names it (esp_reset_reason_t), and
// when it ends a deep sleep, its cause (esp_sleep_source_t) and the ext1 pins at their level.
uint32_t resetReason();
uint32_t wakeupCause();
uint64_t wakeupPins();
struct SleepWakeups {
    int64_t timerUs = -1;   // -1: none
    int ext0Gpio = -1;      // -1: none
    int ext0Level = 0;
    uint64_t ext1Mask = 0;  // 0: none
    int ext1Mode = 0;       // 0: all low, 1: any high
};
// Deep sleep: the firmware ends; the board boots it again at the first wake-up (without
// any, never), keeping the RTC memory (RTC_DATA_ATTR, RTC_NOINIT_ATTR variables).
[[noreturn]] void deepSleep(const SleepWakeups &wakeups);
// The task watchdog's panic, once the firmware printed its report: the board reboots.
[[noreturn]] void watchdogReset();

} // namespace hb
