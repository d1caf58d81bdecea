// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <utility>

namespace hb {

// Simulated time. The guest runs only inside runUntil, on the caller's thread: that
// thread boots, grants, delivers the events and reaps; the main loop waits for the end.

namespace {

constexpr int64_t kHandoffSpinNs = 30'000; // yielding wait before sleeping on a hand-off
constexpr int64_t kAliveCheckNs = 1'000'000; // how often a sleeping caller looks for a dead guest

} // namespace

bool Machine::enableSimulation()
{
    ensureBlock();
    if (ready)
        return false;
    simulated = true;
    shm->sim.enabled.store(1, std::memory_order_release);
    vclock->setSimulated(&shm->sim.now);
    vclock->restartAt(0);
    shm->sim.horizon.store(0, std::memory_order_release);
    return true;
}

int64_t Machine::simulatedNow()
{
    ensureBlock();
    if (!simulated)
        return -1;
    const int64_t stamp = stampNs.load(std::memory_order_relaxed);
    return dispatching.load(std::memory_order_relaxed) && stamp >= 0 ? stamp : vclock->now();
}

int64_t Machine::loopCalled(int64_t *longestRoundNs)
{
    ensureBlock();
    if (longestRoundNs)
        *longestRoundNs = -1;
    if (!simulated)
        return -1;
    std::lock_guard<std::mutex> lock(simMutex);
    const int64_t now = vclock->now();
    const int64_t called = shm->loopCalledNs.load(std::memory_order_relaxed);
    if (called < guestBootNs || called > now)
        return -1;
    if (longestRoundNs)
        *longestRoundNs
            = std::clamp<int64_t>(shm->longestLoopNs.load(std::memory_order_relaxed), 0, now - guestBootNs);
    return called;
}

int Machine::simulatedMainLoop()
{
    while (!shutdownRequested) {
        pthread_testcancel();
        const uint32_t word = loopWord.load(std::memory_order_acquire);
        if (shutdownRequested)
            break;
        shared::futexWaitUntil(loopWord, word, shared::monotonicNs() + kIdleWaitNs);
    }
    std::lock_guard<std::mutex> lock(simMutex);
    stopGuest();
    return 0;
}

void Machine::simulatedBoot(rom::ResetReason reason)
{
    // A new guest starts with nothing granted: it waits at its boot instant.
    shm->sim.horizon.store(vclock->now(), std::memory_order_release);
    boot(reason);
}

void Machine::setWaitSlice(int32_t ms)
{
    waitSliceMs = std::max<int32_t>(ms, 0);
}

int Machine::runUntil(int64_t horizon, int32_t wallTimeoutMs)
{
    if (!ready || !simulated)
        return -1;
    std::lock_guard<std::mutex> lock(simMutex);
    // A debugger may hold the firmware stopped for as long as it likes: no guard then, and the
    // caller hears of it (3) within 20 ms and asks again.
    const bool debugging = debugPort > 0;
    const int32_t slice = debugging ? 20 : waitSliceMs.load();
    const int64_t sliceEnd = slice > 0 ? shared::monotonicNs() + int64_t(slice) * 1'000'000 : INT64_MAX;
    const int64_t guardNs = int64_t(std::max<int32_t>(wallTimeoutMs, 0)) * 1'000'000;
    for (;;) {
        if (!ready || shutdownRequested)
            return -1;
        const int64_t now = vclock->now();
        horizon = std::max(horizon, now);
        const bool isPausedNow = paused();
        if (bootIfDue(now, horizon, isPausedNow))
            continue;
        bool running;
        {
            std::lock_guard<std::mutex> state(stateMutex);
            running = guest > 0;
        }
        if (isPausedNow || !running) {
            grantHorizon = -1;
            vclock->restartAt(horizon);
            return std::exchange(crashUnreported, false) ? 2 : 0;
        }
        // A grant the guest has not reached yet is waited for first, on its own guard.
        if (grantHorizon < 0)
            grant(horizon);
        const int64_t target = grantHorizon;
        const int64_t guardEnd = debugging ? INT64_MAX : grantedAt + guardNs;
        const int r = waitForGrant(std::min(guardEnd, sliceEnd));
        if (r < 0)
            return -1;
        if (r == 1 && shared::monotonicNs() < guardEnd)
            return 3;
        grantHorizon = -1;
        if (r == 0) {
            if (target < horizon)
                continue;
            return std::exchange(crashUnreported, false) ? 2 : 0;
        }
        if (r == 1) {
            crashUnreported = false;
            stopUnyielding(target, wallTimeoutMs);
            return 1;
        }
        if (r == 3) {
            guestCorrupted();
            crashUnreported = true;
            continue;
        }
        // The guest is gone: a restart boots at once, a crash reboots later.
        reapGuest();
        std::lock_guard<std::mutex> state(stateMutex);
        if (guest <= 0 && !sleeping)
            crashUnreported = true;
    }
}

bool Machine::bootIfDue(int64_t now, int64_t horizon, bool isPausedNow)
{
    if (resetRequested.exchange(false)) {
        killGuest();
        reapKilledGuest();
        drainEvents();
        rebootAt = -1;
        bootPending = true;
        pendingReason = requestedReason;
        if (isPausedNow)
            resetGuestState();
    }
    if (isPausedNow)
        return false;
    if (bootPending) {
        bootPending = false;
        crashUnreported = false; // a reset or a power-on starts afresh
    } else {
        bool running;
        {
            std::lock_guard<std::mutex> state(stateMutex);
            running = guest > 0;
        }
        // A pin that ends a deep sleep does it at the start of the step that set it.
        wakeFromSleepIfDue(now);
        if (running || rebootAt < 0 || rebootAt > horizon)
            return false;
        vclock->restartAt(std::max(now, rebootAt.load()));
        rebootAt = -1;
    }
    grantHorizon = -1;
    simulatedBoot(pendingReason);
    return true;
}

void Machine::grant(int64_t horizon)
{
    shared::SimRecord &sim = shm->sim;
    // A sound guest sends a few events per microsecond of board time at most.
    grantEvents = 0;
    grantEventLimit = uint64_t(std::max<int64_t>(horizon - vclock->now(), 0)) / 1000 * kEventsPerUs
                      + 4 * uint64_t(shared::kRingSize);
    guestSeenNs = sim.now.load(std::memory_order_acquire);
    grantedAt = shared::monotonicNs();
    guestMovedAt = grantedAt;
    grantHorizon = horizon;
    vclock->setSimulatedCeiling(horizon);
    sim.horizon.store(horizon, std::memory_order_release);
    grantNumber = sim.grantSeq.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (sim.guestSleeping.load(std::memory_order_seq_cst))
        shared::futexWake(sim.grantSeq);
}

// Waits until the guest reached the outstanding grant with all its events delivered (0), until
// the wall deadline (1), until it is gone (2), until it scribbled over the ring (3) or the
// machine stops (-1).
int Machine::waitForGrant(int64_t wallDeadline)
{
    shared::SimRecord &sim = shm->sim;
    const uint32_t grant = grantNumber;
    pid_t pid;
    {
        std::lock_guard<std::mutex> state(stateMutex);
        pid = guest;
    }
    auto gone = [pid] {
        siginfo_t info {};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    const int64_t spinEnd = shared::monotonicNs() + kHandoffSpinNs;
    int64_t nextAliveCheck = spinEnd + kAliveCheckNs;
    for (;;) {
        const uint32_t wake = shm->wakeWord.load(std::memory_order_acquire);
        drainEvents(wallDeadline);
        drainOutput();
        if (ringCorrupt)
            return 3;
        if (sim.reached.load(std::memory_order_acquire) == grant) {
            drainEvents(wallDeadline);
            if (ringCorrupt)
                return 3;
            if (!ringPending())
                return 0;
        }
        if (shutdownRequested)
            return -1;
        const int64_t mono = shared::monotonicNs();
        const int64_t seen = sim.now.load(std::memory_order_relaxed);
        if (seen != guestSeenNs) {
            guestSeenNs = seen;
            guestMovedAt = mono;
        }
        if (mono < spinEnd) {
            sched_yield();
            continue;
        }
        if (mono >= nextAliveCheck) {
            nextAliveCheck = mono + kAliveCheckNs;
            if (gone())
                return 2;
        }
        if (mono >= wallDeadline)
            return gone() ? 2 : 1;
        shm->consumerWaiting.store(1, std::memory_order_seq_cst);
        if (sim.reached.load(std::memory_order_seq_cst) != grant && !ringPending())
            shared::futexWaitUntil(shm->wakeWord, wake, std::min(wallDeadline, nextAliveCheck));
        shm->consumerWaiting.store(0, std::memory_order_relaxed);
    }
}

// The wall-clock guard: says what the firmware was doing when it was stopped.
void Machine::stopUnyielding(int64_t horizon, int32_t wallTimeoutMs)
{
    // The guest's clock moves at each call into the core: still for half the guard's time,
    // the firmware calls nothing; moving, it calls the core but waits or computes outside it.
    const int64_t stillMs = (shared::monotonicNs() - guestMovedAt) / 1'000'000;
    const bool calling = stillMs * 2 < int64_t(wallTimeoutMs);
    const int64_t reached = vclock->now();
    killGuest();
    reapKilledGuest();
    drainEvents();
    drainOutput();
    rebootAt = -1;
    bootPending = false;
    char text[400];
    const int n = std::snprintf(text, sizeof text,
                                "\r\nVelorin: le firmware ne rend pas la main: l'instant %.3f s de la carte n'est pas "
                                "atteint apres %d ms de temps reel (arrive a %.3f s); ",
                                double(horizon) / 1e9, int(wallTimeoutMs), double(reached) / 1e9);
    if (calling)
        std::snprintf(text + n, sizeof text - size_t(n),
                      "il appelle le coeur Arduino mais attend ou calcule hors de lui (usleep...), arrete.\r\n");
    else
        std::snprintf(text + n, sizeof text - size_t(n),
                      "aucun appel au coeur Arduino depuis %lld ms, arrete.\r\n", (long long)stillMs);
    print(text);
    vclock->restartAt(horizon);
}

} // namespace hb
