// LEDC PWM for both Arduino-ESP32 generations, on the board's LEDC registers.
// Channel c uses timer (c / 2) % 4 of group c / 8, so channels 2k and 2k + 1
// share their frequency and resolution, as on the chip.

#include "Arduino.h"

#include "runtime.h"

namespace {

constexpr int kChannels = 16;
constexpr int kPins = 40;
constexpr uint32_t kSourceClock = 80000000;  // APB clock of the LEDC timers
constexpr uint8_t kMaxResolution = 20;
constexpr int kLedcSignal = 71;
constexpr int kPlainGpioSignal = 256;

struct Channel {
    uint32_t freq = 0;
    uint8_t resolution = 0;  // 0: not set up
    uint32_t duty = 0;
};

Channel channels[kChannels];
int pinChannel[kPins];      // channel routed to each pin, -1 none
bool attachedByPin[kPins];  // attached with ledcAttach/ledcAttachChannel
bool tablesReady = false;

void prepareTables()
{
    if (tablesReady)
        return;
    for (int p = 0; p < kPins; ++p) {
        pinChannel[p] = -1;
        attachedByPin[p] = false;
    }
    tablesReady = true;
}

int timerOf(int channel)
{
    return (channel / 8) * 4 + (channel / 2) % 4;
}

int partnerOf(int channel)
{
    return channel ^ 1;
}

bool validPin(int pin)
{
    return pin >= 0 && pin < kPins;
}

void applyDuty(int c)
{
    const Channel &ch = channels[c];
    float percent = 0.0f;
    if (ch.resolution > 0) {
        percent = float(double(ch.duty) * 100.0 / double(uint64_t(1) << ch.resolution));
        if (percent > 100.0f)
            percent = 100.0f;
    }
    hb::ledcSetChannelDuty(c, percent);
}

// Sets a channel's timer; the partner channel on the same timer follows.
uint32_t configure(int c, uint32_t freq, uint8_t resolution)
{
    if (c < 0 || c >= kChannels || freq == 0 || resolution == 0 || resolution > kMaxResolution
        || uint64_t(freq) << resolution > kSourceClock)
        return 0;
    for (int k : {c, partnerOf(c)}) {
        channels[k].freq = freq;
        channels[k].resolution = resolution;
    }
    hb::ledcSetTimerFrequency(timerOf(c), freq);
    hb::ledcSetChannelTimer(c, (c / 2) % 4);
    applyDuty(c);
    if (channels[partnerOf(c)].duty != 0)
        applyDuty(partnerOf(c));
    return freq;
}

void route(int pin, int c)
{
    prepareTables();
    pinChannel[pin] = c;
    hb::pinMode(pin, hb::PinMode::Output);
    hb::gpioRouteSignal(pin, kLedcSignal + c);
}

void unroute(int pin)
{
    prepareTables();
    pinChannel[pin] = -1;
    attachedByPin[pin] = false;
    hb::gpioRouteSignal(pin, kPlainGpioSignal);
}

bool channelInUse(int c)
{
    for (int p = 0; p < kPins; ++p) {
        if (pinChannel[p] == c)
            return true;
    }
    return false;
}

// The target of the shared functions: a pin attached by pin, else a channel.
int channelOfTarget(uint8_t target)
{
    prepareTables();
    if (validPin(target) && attachedByPin[target])
        return pinChannel[target];
    return target < kChannels ? target : -1;
}

} // namespace

uint32_t ledcSetup(uint8_t channel, uint32_t freq, uint8_t resolutionBits)
{
    prepareTables();
    return configure(channel, freq, resolutionBits);
}

void ledcAttachPin(uint8_t pin, uint8_t channel)
{
    if (!validPin(pin) || channel >= kChannels)
        return;
    route(pin, channel);
}

void ledcDetachPin(uint8_t pin)
{
    if (validPin(pin))
        unroute(pin);
}

bool ledcAttachChannel(uint8_t pin, uint32_t freq, uint8_t resolutionBits, uint8_t channel)
{
    prepareTables();
    if (!validPin(pin) || channel >= kChannels)
        return false;
    const int partner = partnerOf(channel);
    if (channelInUse(partner)
        && (channels[partner].freq != freq || channels[partner].resolution != resolutionBits))
        return false;
    if (configure(channel, freq, resolutionBits) == 0)
        return false;
    channels[channel].duty = 0;
    applyDuty(channel);
    route(pin, channel);
    attachedByPin[pin] = true;
    return true;
}

bool ledcAttach(uint8_t pin, uint32_t freq, uint8_t resolutionBits)
{
    prepareTables();
    if (!validPin(pin))
        return false;
    if (pinChannel[pin] >= 0)
        ledcDetach(pin);
    // Lowest free channel whose timer is free or already runs at these settings.
    for (int c = 0; c < kChannels; ++c) {
        if (channelInUse(c))
            continue;
        const int partner = partnerOf(c);
        if (channelInUse(partner)
            && (channels[partner].freq != freq || channels[partner].resolution != resolutionBits))
            continue;
        return ledcAttachChannel(pin, freq, resolutionBits, uint8_t(c));
    }
    return false;
}

bool ledcDetach(uint8_t pin)
{
    prepareTables();
    if (!validPin(pin) || pinChannel[pin] < 0)
        return false;
    unroute(pin);
    return true;
}

bool ledcWrite(uint8_t target, uint32_t duty)
{
    const int c = channelOfTarget(target);
    if (c < 0)
        return false;
    const uint32_t full = channels[c].resolution ? uint32_t(1) << channels[c].resolution : 0;
    channels[c].duty = duty > full ? full : duty;
    applyDuty(c);
    return channels[c].resolution != 0;
}

uint32_t ledcRead(uint8_t target)
{
    const int c = channelOfTarget(target);
    return c < 0 ? 0 : channels[c].duty;
}

uint32_t ledcReadFreq(uint8_t target)
{
    const int c = channelOfTarget(target);
    return (c < 0 || channels[c].duty == 0) ? 0 : channels[c].freq;
}

uint32_t ledcWriteTone(uint8_t target, uint32_t freq)
{
    const int c = channelOfTarget(target);
    if (c < 0)
        return 0;
    if (freq == 0) {
        channels[c].duty = 0;
        applyDuty(c);
        return 0;
    }
    constexpr uint8_t kToneResolution = 10;
    if (configure(c, freq, kToneResolution) == 0)
        return 0;
    channels[c].duty = 1u << (kToneResolution - 1);
    applyDuty(c);
    return freq;
}
