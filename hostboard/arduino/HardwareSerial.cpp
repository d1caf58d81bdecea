// SPDX-License-Identifier: LGPL-2.1-or-later
#include "HardwareSerial.h"

#include "runtime.h"

HardwareSerial Serial(0);
HardwareSerial Serial1(1);
HardwareSerial Serial2(2);

// Both generations call it after loop(), only when bytes wait (cores/esp32/main.cpp and
// HardwareSerial.cpp, serialEventRun).
void serialEventRun()
{
    if (serialEvent && Serial.available())
        serialEvent();
    if (serialEvent1 && Serial1.available())
        serialEvent1();
    if (serialEvent2 && Serial2.available())
        serialEvent2();
}

void HardwareSerial::begin(unsigned long baud, uint32_t, int8_t, int8_t, bool, unsigned long, uint8_t)
{
    // Baud 0 asks the core to detect the rate; the line then runs at the console's.
    baudRate_ = baud ? baud : 115200;
    installed = true;
    hb::uartSetBaud(uart, uint32_t(baudRate_));
}

void HardwareSerial::end()
{
    if (installed)
        flush();
    installed = false;
    baudRate_ = 0;
}

void HardwareSerial::updateBaudRate(unsigned long baud)
{
    if (!installed || baud == 0)
        return;
    baudRate_ = baud;
    hb::uartSetBaud(uart, uint32_t(baud));
}

void HardwareSerial::flush()
{
    if (installed)
        hb::uartFlush(uart);
}

int HardwareSerial::available()
{
    return installed ? hb::uartAvailable(uart) : 0;
}

int HardwareSerial::peek()
{
    return installed ? hb::uartPeek(uart) : -1;
}

int HardwareSerial::read()
{
    return installed ? hb::uartRead(uart) : -1;
}

size_t HardwareSerial::read(uint8_t *buffer, size_t size)
{
    size_t n = 0;
    while (installed && n < size) {
        const int c = hb::uartRead(uart);
        if (c < 0)
            break;
        buffer[n++] = uint8_t(c);
    }
    return n;
}

// Before begin() the bytes are lost, yet counted as written, as the core does.
size_t HardwareSerial::write(uint8_t byte)
{
    if (installed)
        hb::uartWrite(uart, &byte, 1);
    return 1;
}

size_t HardwareSerial::write(const uint8_t *buffer, size_t size)
{
    if (installed && buffer && size > 0)
        hb::uartWrite(uart, buffer, size);
    return buffer ? size : 0;
}
