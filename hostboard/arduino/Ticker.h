// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Periodic or one-shot callbacks on an esp_timer (libraries/Ticker of the core): they run at
// their instants of board time, in the timer service's context.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "esp_timer.h"

class Ticker
{
public:
    typedef void (*callback_t)(void);
    typedef void (*callback_with_arg_t)(void *);
    typedef std::function<void(void)> callback_function_t;

    Ticker() = default;
    ~Ticker();
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    void attach(float seconds, callback_function_t callback) { start(secondsToUs(seconds), true, std::move(callback)); }
    void attach_ms(uint32_t ms, callback_function_t callback) { start(uint64_t(ms) * 1000, true, std::move(callback)); }
    void attach_us(uint32_t us, callback_function_t callback) { start(us, true, std::move(callback)); }
    void once(float seconds, callback_function_t callback) { start(secondsToUs(seconds), false, std::move(callback)); }
    void once_ms(uint32_t ms, callback_function_t callback) { start(uint64_t(ms) * 1000, false, std::move(callback)); }
    void once_us(uint32_t us, callback_function_t callback) { start(us, false, std::move(callback)); }

    // A callback with an argument of at most 32 bits, as the core's asserts.
    template <typename TArg> void attach(float seconds, void (*callback)(TArg), TArg arg)
    {
        checkArg<TArg>();
        start(secondsToUs(seconds), true, [callback, arg] { callback(arg); });
    }
    template <typename TArg> void attach_ms(uint32_t ms, void (*callback)(TArg), TArg arg)
    {
        checkArg<TArg>();
        start(uint64_t(ms) * 1000, true, [callback, arg] { callback(arg); });
    }
    template <typename TArg> void once(float seconds, void (*callback)(TArg), TArg arg)
    {
        checkArg<TArg>();
        start(secondsToUs(seconds), false, [callback, arg] { callback(arg); });
    }
    template <typename TArg> void once_ms(uint32_t ms, void (*callback)(TArg), TArg arg)
    {
        checkArg<TArg>();
        start(uint64_t(ms) * 1000, false, [callback, arg] { callback(arg); });
    }

    void detach();
    bool active() const;

private:
    template <typename TArg> static void checkArg()
    {
        static_assert(sizeof(TArg) <= 4 || std::is_pointer<TArg>::value,
                      "attach() callback argument size must be <= 4 bytes");
    }
    static uint64_t secondsToUs(float seconds) { return seconds > 0 ? uint64_t(double(seconds) * 1e6) : 0; }
    static void fire(void *self);
    void start(uint64_t us, bool repeat, callback_function_t callback);

    esp_timer_handle_t timer = nullptr;
    callback_function_t callback;
};
