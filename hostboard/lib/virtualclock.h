#pragma once

#include "sharedstate.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace hb {

// The machine's virtual clock (ns). Runs at `rate` times the time source while
// the machine runs, stands still while it is paused. Its state lives in the
// shared record so that the guest computes the same time without asking.
// The source must be the monotonic clock whenever a guest reads the record;
// another source only serves library-side checks.
class VirtualClock {
public:
    using Source = int64_t (*)();

    explicit VirtualClock(shared::ClockRecord &record, Source source = shared::monotonicNs);

    int64_t now() const;
    bool running() const;
    void setRunning(bool running);
    // Virtual nanoseconds per source nanosecond (1.0: real time).
    void setRate(double rate);
    double rate() const;
    // Restarts at `virtualNs`, keeping the running state and rate.
    void restartAt(int64_t virtualNs);
    // Simulated time: from then on now() is `*simNow` (ns), which only the machine and
    // its guest advance; restartAt sets it. No time source is read any more.
    void setSimulated(std::atomic<int64_t> *simNow);
    bool simulated() const { return sim != nullptr; }

private:
    void publish(bool running, int64_t baseMono, int64_t baseVirtual, double rate);

    shared::ClockRecord &record;
    Source source;
    std::atomic<int64_t> *sim = nullptr;
    mutable std::mutex writer;
};

} // namespace hb
