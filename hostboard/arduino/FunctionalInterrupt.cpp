// SPDX-License-Identifier: LGPL-2.1-or-later
#include "FunctionalInterrupt.h"

#include "Arduino.h"

namespace {

InterruptArgStructure handlers[40];

void callFunction(void *arg)
{
    const auto *h = static_cast<InterruptArgStructure *>(arg);
    if (h->interruptFunction)
        h->interruptFunction();
}

} // namespace

void attachInterrupt(uint8_t pin, std::function<void(void)> intRoutine, int mode)
{
    if (pin >= 40 || !intRoutine)
        return;
    detachInterrupt(pin);
    handlers[pin].interruptFunction = std::move(intRoutine);
    attachInterruptArg(pin, callFunction, &handlers[pin], mode);
}
