#include "virtualclock.h"

namespace hb {

VirtualClock::VirtualClock(shared::ClockRecord &r, Source s) : record(r), source(s) {}

int64_t VirtualClock::now() const
{
    if (sim)
        return sim->load(std::memory_order_acquire);
    return shared::readVirtual(record, source());
}

bool VirtualClock::running() const
{
    return record.running.load(std::memory_order_acquire) != 0;
}

double VirtualClock::rate() const
{
    return record.rate.load(std::memory_order_acquire);
}

void VirtualClock::setRunning(bool run)
{
    std::lock_guard<std::mutex> lock(writer);
    if (running() == run)
        return;
    const int64_t mono = source();
    publish(run, mono, shared::readVirtual(record, mono), rate());
}

void VirtualClock::setRate(double r)
{
    if (!(r > 0.0))
        return;
    std::lock_guard<std::mutex> lock(writer);
    const int64_t mono = source();
    publish(running(), mono, shared::readVirtual(record, mono), r);
}

void VirtualClock::setSimulated(std::atomic<int64_t> *simNow)
{
    std::lock_guard<std::mutex> lock(writer);
    sim = simNow;
}

void VirtualClock::restartAt(int64_t virtualNs)
{
    std::lock_guard<std::mutex> lock(writer);
    if (sim)
        sim->store(virtualNs, std::memory_order_release);
    publish(running(), source(), virtualNs, rate());
}

void VirtualClock::publish(bool run, int64_t baseMono, int64_t baseVirtual, double r)
{
    const uint32_t s = record.seq.load(std::memory_order_relaxed);
    record.seq.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    record.running.store(run ? 1 : 0, std::memory_order_relaxed);
    record.baseMono.store(baseMono, std::memory_order_relaxed);
    record.baseVirtual.store(baseVirtual, std::memory_order_relaxed);
    record.rate.store(r, std::memory_order_relaxed);
    record.seq.store(s + 2, std::memory_order_release);
}

} // namespace hb
