// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "Stream.h"

#define SERIAL_5N1 0x8000010
#define SERIAL_6N1 0x8000014
#define SERIAL_7N1 0x8000018
#define SERIAL_8N1 0x800001c
#define SERIAL_8N2 0x800003c
#define SERIAL_8E1 0x800001e
#define SERIAL_8O1 0x800001f

// One of the ESP32's three UARTs. As on the board, nothing goes out and nothing is read
// before begin() nor after end(): the core's UART calls return at once while the driver
// is not installed (cores/esp32/esp32-hal-uart.c, uartWrite/uartAvailable on a null
// uart). printf() and the logs reach UART0 by the console, begin() or not.
class HardwareSerial : public Stream
{
public:
    explicit HardwareSerial(int uart) : uart(uart) {}

    void begin(unsigned long baud, uint32_t config = SERIAL_8N1, int8_t rxPin = -1, int8_t txPin = -1,
               bool invert = false, unsigned long timeoutMs = 20000UL, uint8_t rxFifoFullThreshold = 112);
    void end();
    void updateBaudRate(unsigned long baud);
    uint32_t baudRate() const { return uint32_t(baudRate_); }
    size_t setRxBufferSize(size_t size) { return size; }
    size_t setTxBufferSize(size_t size) { return size; }
    void setDebugOutput(bool) {}

    int available() override;
    int availableForWrite() override { return 128; }
    int peek() override;
    int read() override;
    size_t read(uint8_t *buffer, size_t size);
    size_t read(char *buffer, size_t size) { return read(reinterpret_cast<uint8_t *>(buffer), size); }
    // Waits until the last byte written has left the line.
    void flush() override;
    void flush(bool) { flush(); }

    size_t write(uint8_t byte) override;
    size_t write(const uint8_t *buffer, size_t size) override;
    using Print::write;
    size_t write(unsigned long n) { return write(uint8_t(n)); }
    size_t write(long n) { return write(uint8_t(n)); }
    size_t write(unsigned int n) { return write(uint8_t(n)); }
    size_t write(int n) { return write(uint8_t(n)); }

    explicit operator bool() const { return true; }

private:
    int uart;
    unsigned long baudRate_ = 0;
    bool installed = false;
};

// Called after each loop() when bytes wait on the UART (defined by the sketch, or not).
void serialEvent() __attribute__((weak));
void serialEvent1() __attribute__((weak));
void serialEvent2() __attribute__((weak));
void serialEventRun();

extern HardwareSerial Serial;
extern HardwareSerial Serial1;
extern HardwareSerial Serial2;
