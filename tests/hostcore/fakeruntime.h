#pragma once

// Stand-in for the board services of guest/runtime.h, for testing the host
// Arduino core without a guest process: UARTs are byte queues, time only moves
// when the firmware waits (so that timings are exact), and the LEDC and I2C calls
// are recorded.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct I2cEvent {
    char kind;  // 'W' start write, 'R' start read, 'B' byte, 'P' stop
    int value;
};

struct Board {
    std::string uartOut[3];
    std::string uartIn[3];
    uint64_t now = 0;  // microseconds
    std::map<int, uint32_t> timerHz;
    std::map<int, int> channelTimer;
    std::map<int, float> channelDuty;
    std::map<int, int> route;  // gpio -> signal
    std::vector<I2cEvent> i2c;
    int nackAddress = -1;  // address that answers NACK
    int nackAfterBytes = -1;  // NACK on the data byte of this index
};

Board &board();
void reset();

} // namespace fake
