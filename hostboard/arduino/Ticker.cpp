// SPDX-License-Identifier: LGPL-2.1-or-later
#include "Ticker.h"

Ticker::~Ticker()
{
    detach();
}

void Ticker::fire(void *self)
{
    auto *ticker = static_cast<Ticker *>(self);
    if (ticker->callback)
        ticker->callback();
}

void Ticker::start(uint64_t us, bool repeat, callback_function_t cb)
{
    detach();
    callback = std::move(cb);
    esp_timer_create_args_t args {};
    args.callback = fire;
    args.arg = this;
    args.dispatch_method = ESP_TIMER_TASK;
    args.name = "Ticker";
    if (esp_timer_create(&args, &timer) != ESP_OK) {
        timer = nullptr;
        return;
    }
    // The periodic timer's shortest period is 50 us on the board (esp_timer).
    if (repeat)
        esp_timer_start_periodic(timer, us < 50 ? 50 : us);
    else
        esp_timer_start_once(timer, us);
}

void Ticker::detach()
{
    if (!timer)
        return;
    esp_timer_stop(timer);
    esp_timer_delete(timer);
    timer = nullptr;
}

bool Ticker::active() const
{
    return timer && esp_timer_is_active(timer);
}
