// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in library in simulated time: the guest's clock moves only by what the
// firmware does and only up to the horizon granted; inputs land at the horizon; a
// firmware that never yields is stopped; a crash is reported; runs are reproducible.

#include "harness.h"

#include <cstring>
#include <tuple>

TST_RECORDER_DEFINITION

using namespace tst;

namespace {

const std::string kGuests = HOSTBOARD_GUESTS;

struct Sim {
    int (*enable)() = nullptr;
    int (*runUntil)(int64_t, int32_t) = nullptr;
    int64_t (*now)() = nullptr;
    void (*waitSlice)(int32_t) = nullptr;
};

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every callback, with the horizon of the run it was delivered in.
struct Entry {
    int64_t horizon;
    char kind;
    int a;
    int b;
    bool operator==(const Entry &o) const
    {
        return std::tie(horizon, kind, a, b) == std::tie(o.horizon, o.kind, o.a, o.b);
    }
};

struct Log {
    std::vector<Entry> entries;
    std::string uart0;
    int64_t horizon = 0;
    long levels = 0;
    std::vector<size_t> uartAt;  // UART0 length at the end of each run
    int64_t (*now)() = nullptr;
    std::vector<int64_t> levelAt;  // velorin_sim_now() in each pin level callback
};

Log &log()
{
    static Log l;
    return l;
}

Callbacks *simCallbacks()
{
    static int16_t map[41];
    map[0] = 40;
    for (int n = 1; n <= 40; ++n)
        map[n] = int16_t(n - 1);
    static Callbacks record{
        [](int32_t pin, int32_t v) {
            log().entries.push_back({log().horizon, 'L', pin, v});
            ++log().levels;
            if (log().now)
                log().levelAt.push_back(log().now());
        },
        [](int32_t pin, int32_t d) { log().entries.push_back({log().horizon, 'D', pin, d}); },
        [](uint8_t, uint8_t address, uint16_t event) -> uint8_t {
            log().entries.push_back({log().horizon, 'I', address, event});
            return 0;
        },
        [](uint8_t, uint16_t) -> uint8_t { return 0; },
        [](uint8_t uart, uint8_t byte) {
            log().entries.push_back({log().horizon, 'U', uart, byte});
            if (uart == 0)
                log().uart0 += char(byte);
        },
        map,
        [](uint8_t, uint32_t, uint32_t) {},
    };
    return &record;
}

constexpr int64_t kMs = 1'000'000;

struct Board {
    Library &lib;
    Sim &sim;
    TempFlash flash{4 << 20};
    Arguments args{flash.path};
    std::unique_ptr<LoopThread> loop;

    Board(Library &l, Sim &s) : lib(l), sim(s)
    {
        flash.write(readFile(kGuests + "/hbguest_simtime.flash.bin"));
        log() = Log();
        log().now = s.now;
        lib.init(args.count(), args.argv());
        loop = std::make_unique<LoopThread>(lib);
    }
    ~Board()
    {
        loop->shutdown();
        lib.cleanup();
    }
    int run(int64_t horizon, int32_t timeoutMs = 5000)
    {
        log().horizon = horizon;
        const int rc = sim.runUntil(horizon, timeoutMs);
        log().uartAt.push_back(log().uart0.size());
        return rc;
    }
    // Runs in steps up to `until`; false at the first run that does not return 0.
    bool runTo(int64_t until, int64_t step = kMs)
    {
        for (int64_t h = sim.now() + step; h < until + step; h += step)
            if (run(std::min(h, until)) != 0)
                return false;
        return sim.now() == until;
    }
    void send(const char *text)
    {
        lib.uartReceive(0, reinterpret_cast<const uint8_t *>(text), int32_t(std::strlen(text)));
    }
    bool has(const std::string &s) const { return log().uart0.find(s) != std::string::npos; }
    long long number(const std::string &prefix) const
    {
        const size_t at = log().uart0.rfind(prefix);
        return at == std::string::npos ? -1 : std::atoll(log().uart0.c_str() + at + prefix.size());
    }
};

void notReady(Library &lib, Sim &sim)
{
    CHECK(sim.runUntil(10 * kMs, 100) == -1);
    Board b(lib, sim);
    CHECK(sim.enable() == 0);  // too late once the machine is up
    CHECK(b.run(0) == 0 && sim.now() == 0);
}

void delayLoopKeepsTheTick(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(20 * kMs, 10 * kMs) && b.has("simtime ready"));
    b.send("T");
    CHECK(b.runTo(100 * kMs, 10 * kMs));
    const long before = log().levels;
    CHECK(b.runTo(1100 * kMs, 20 * kMs));
    CHECK_MSG(log().levels - before == 1000, "%ld iterations in a simulated second", log().levels - before);
}

void pollingEndsOnTime(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("P");
    CHECK(b.runTo(200 * kMs, 5 * kMs));
    const long long us = b.number("poll ");
    CHECK_MSG(us >= 100000 && us <= 101000, "millis() loop of 100 ms took %lld us", us);
    // delayMicroseconds(250) then (0): 250 us, plus 1 us for each of micros() and the empty wait.
    b.send("W");
    CHECK(b.runTo(220 * kMs));
    CHECK_MSG(b.number("waited ") == 252, "%lld us", b.number("waited "));
}

void inputLandsAtTheHorizon(Library &lib, Sim &sim)
{
    lib.setPin(15, 0);
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("E");
    CHECK(b.runTo(20 * kMs) && b.has("armed"));
    // Not on a tick: the guest sleeps in delay(1) past it and is stopped there.
    CHECK(b.run(123'456'000) == 0);
    lib.setPin(15, 1);
    CHECK(b.runTo(130 * kMs));
    CHECK_MSG(b.has("edge 123456 level 1\n"), "%s", log().uart0.c_str());
}

void uartLeavesAtTheLineSpeed(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    const size_t base = log().uart0.size();
    const size_t firstRun = log().uartAt.size();
    b.send("U");
    CHECK(b.runTo(300 * kMs));
    const long long start = b.number("flood ");
    const size_t at = log().uart0.rfind("flood ");
    const long long end = at == std::string::npos ? -1 : std::atoll(log().uart0.c_str() + log().uart0.find(' ', at + 6));
    // 115200 baud: 86805 ns a byte; the writer waits once the 128-byte FIFO is full.
    const double byteUs = 86.805;
    CHECK_MSG(end - start >= (2000 - 128) * byteUs && end - start <= (2000 - 64) * byteUs + 10,
              "2000 bytes written in %lld us", end - start);
    // Received so far, run after run: never ahead of the line by more than the FIFO.
    bool paced = true;
    for (size_t i = firstRun; i < log().uartAt.size(); ++i) {
        const double t = double(11 + int64_t(i - firstRun)) * 1000.0 - double(start);
        const long sent = long(std::min(log().uartAt[i] - base, size_t(2000)));
        if (sent >= 2000 || t < 0)
            continue;
        const double gone = t / byteUs;
        paced &= sent <= gone + 129 && sent >= gone;
        if (!paced)
            std::fprintf(stderr, "at %.0f us: %ld bytes out, %.1f gone\n", t, sent, gone);
    }
    CHECK(paced);
}

void ringAndI2cWithinAGrant(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("I");
    CHECK(b.run(20 * kMs) == 0);
    CHECK(b.has("i2c 0 0\n"));
    const std::vector<Entry> i2c = [] {
        std::vector<Entry> v;
        for (const Entry &e : log().entries)
            if (e.kind == 'I')
                v.push_back(e);
        return v;
    }();
    CHECK(i2c.size() == 3 && i2c[0].a == 0x3E && i2c[1].b == (5 | (0x41 << 8)) && i2c[2].b == 3);
    const long before = log().levels;
    b.send("F");
    CHECK(b.run(500 * kMs) == 0);
    CHECK(b.has("toggled"));
    CHECK_MSG(log().levels - before == 200000, "%ld pin events", log().levels - before);
}

// Events delivered at the end of a grant carry the instant they happened at.
void eventsKeepTheirInstant(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("T");
    log().levelAt.clear();
    CHECK(b.runTo(110 * kMs, 20 * kMs));
    const std::vector<int64_t> &at = log().levelAt;
    CHECK_MSG(at.size() >= 95 && at.size() <= 100, "%zu edges", at.size());
    bool spaced = true;
    for (size_t i = 1; i < at.size(); ++i)
        spaced &= at[i] - at[i - 1] == kMs;  // one edge per 1 ms tick, whatever the grant
    CHECK(spaced);
    CHECK_MSG(!at.empty() && at.back() <= 110 * kMs && at.back() > 108 * kMs, "last edge at %lld ns",
              at.empty() ? -1LL : (long long)at.back());
    CHECK(sim.now() == 110 * kMs);  // outside a callback: the guest's time again
}

void spinningGuestIsStopped(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("L");
    const auto wall = Clock::now();
    CHECK(b.run(110 * kMs, 500) == 1);
    const double ms = msSince(wall);
    CHECK_MSG(ms >= 450 && ms < 1500, "stopped after %.0f ms", ms);
    CHECK(b.has("ne rend pas la main"));
    // Stopped for good: time goes on, nothing boots again.
    CHECK(b.runTo(300 * kMs, 50 * kMs));
    size_t ready = 0;
    for (size_t at = log().uart0.find("simtime ready"); at != std::string::npos;
         at = log().uart0.find("simtime ready", at + 1))
        ++ready;
    CHECK(ready == 1);
}

// With a wait slice, a call returns 3 within it while the guest is short of the horizon, and
// the guard counts from the call that granted the time.
void slicedWaitsKeepTheGuard(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("L");
    sim.waitSlice(20);
    const auto wall = Clock::now();
    int rc = 3;
    int calls = 0;
    double longest = 0;
    while (rc == 3 && msSince(wall) < 5000) {
        const auto call = Clock::now();
        rc = b.run(110 * kMs, 500);
        longest = std::max(longest, msSince(call));
        ++calls;
    }
    const double ms = msSince(wall);
    CHECK_MSG(rc == 1 && ms >= 450 && ms < 1500, "rc %d after %.0f ms", rc, ms);
    CHECK_MSG(calls >= 5 && longest < 250, "%d calls, the longest %.0f ms", calls, longest);
    CHECK(b.has("ne rend pas la main"));

    // A crash on the way is reported once the horizon is reached, past the reboot.
    // The reboot (the box's start included) may take longer than a slice.
    lib.resetRequest(7);
    // The wait slice is still on: a loaded host may take longer than it to start the firmware.
    const int64_t booted = sim.now() + 10 * kMs;
    do
        rc = b.run(booted);
    while (rc == 3);
    CHECK_MSG(rc == 0, "rc %d", rc);
    b.send("S");
    const int64_t horizon = sim.now() + 100 * kMs;
    do
        rc = b.run(horizon);
    while (rc == 3);
    sim.waitSlice(0);
    CHECK_MSG(rc == 2 && sim.now() == horizon && b.has("rst:0xc"), "rc %d", rc);
    CHECK(b.run(sim.now() + 10 * kMs) == 0);
}

// A firmware that crashes soon after every boot reboots 50 ms after each of the first three
// panics, then less and less often; a reset by hand starts the count again.
void crashLoopBacksOff(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    std::vector<int64_t> gaps;
    for (int crash = 0; crash < 6; ++crash) {
        b.send("S");
        int64_t panic = -1;
        const size_t boots = count(log().uart0, "simtime ready");
        while (sim.now() < 5000 * kMs && count(log().uart0, "simtime ready") == boots) {
            const int rc = b.run(sim.now() + kMs);
            if (rc == 2 && panic < 0)
                panic = sim.now();
        }
        gaps.push_back(panic >= 0 ? sim.now() - panic : -1);
    }
    const int64_t expected[] = { 50, 50, 50, 100, 200, 400 };
    for (size_t i = 0; i < gaps.size(); ++i)
        CHECK_MSG(gaps[i] >= expected[i] * kMs && gaps[i] <= (expected[i] + 2) * kMs,
                  "reboot %zu after %lld ms", i + 1, (long long)(gaps[i] / kMs));
    lib.resetRequest(7);
    CHECK(b.run(sim.now() + 5 * kMs) == 0);
    b.send("S");
    const size_t boots = count(log().uart0, "simtime ready");
    CHECK(b.run(sim.now() + 5 * kMs) == 2);
    CHECK(b.runTo(sim.now() + 52 * kMs) && count(log().uart0, "simtime ready") == boots + 1);
}

void crashIsReported(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    b.send("S");
    CHECK(b.run(20 * kMs) == 2);
    CHECK(b.has("Guru Meditation Error: Core  1 panic'ed (StoreProhibited)"));
    CHECK(!b.has("rst:0xc"));
    // The board reboots 50 ms after the panic.
    CHECK(b.runTo(100 * kMs, 5 * kMs));
    CHECK(b.has("rst:0xc") && log().uart0.rfind("simtime ready") > log().uart0.find("Guru"));
}

void pauseAndReset(Library &lib, Sim &sim)
{
    Board b(lib, sim);
    CHECK(b.runTo(10 * kMs));
    lib.pause();
    b.send("M");
    const size_t before = log().entries.size();
    CHECK(b.run(500 * kMs) == 0 && sim.now() == 500 * kMs);
    CHECK(log().entries.size() == before);
    lib.vmStart();
    CHECK(b.runTo(510 * kMs));
    const long long us = b.number("micros ");
    CHECK_MSG(us >= 500000 && us < 501000, "micros %lld after the pause", us);

    // A reset boots at the instant reached (510 ms); a command sent just before it is lost.
    b.send("M");
    lib.resetRequest(7);
    CHECK(b.run(520 * kMs) == 0);
    CHECK(b.has("rst:0xe") && b.number("micros ") == us);
    b.send("M");
    CHECK(b.runTo(530 * kMs));
    CHECK_MSG(b.number("micros ") >= 10000 && b.number("micros ") < 10100, "micros %lld after the reset",
              b.number("micros "));
}

std::vector<Entry> scenario(Library &lib, Sim &sim)
{
    lib.setPin(15, 0);
    lib.setApinMv(16, 0);
    Board b(lib, sim);
    int64_t t = 0;
    auto until = [&](int64_t end, int64_t step) {
        while (t < end) {
            t = std::min(t + step, end);
            CHECK(b.run(t) == 0);
        }
    };
    until(30 * kMs, 7 * kMs / 3);
    b.send("M");
    until(60 * kMs, 3 * kMs);
    b.send("E");
    until(80 * kMs, kMs / 2);
    lib.setPin(15, 1);
    lib.setApinMv(16, 1200);
    until(100 * kMs, 10 * kMs);
    b.send("P");
    until(250 * kMs, 20 * kMs);
    b.send("U");
    until(500 * kMs, 10 * kMs);
    b.send("T");
    until(700 * kMs, 20 * kMs);
    CHECK(b.has("edge 80000 level 1") && b.has("poll ") && b.has("flood "));
    return log().entries;
}

void runsAreReproducible(Library &lib, Sim &sim)
{
    const std::vector<Entry> first = scenario(lib, sim);
    const std::vector<Entry> second = scenario(lib, sim);
    CHECK(first.size() > 2000);
    CHECK(first == second);
}

} // namespace

int main()
{
    Library lib;
    if (!lib.load(HOSTBOARD_LIBRARY))
        return 1;
    Sim sim;
    sim.enable = reinterpret_cast<int (*)()>(dlsym(lib.handle, "velorin_sim_enable"));
    sim.runUntil = reinterpret_cast<int (*)(int64_t, int32_t)>(dlsym(lib.handle, "velorin_sim_run_until"));
    sim.now = reinterpret_cast<int64_t (*)()>(dlsym(lib.handle, "velorin_sim_now"));
    sim.waitSlice = reinterpret_cast<void (*)(int32_t)>(dlsym(lib.handle, "velorin_sim_wait_slice"));
    if (!sim.enable || !sim.runUntil || !sim.now || !sim.waitSlice) {
        std::fprintf(stderr, "simulated time entry points missing\n");
        return 1;
    }
    lib.registerCallbacks(simCallbacks());
    CHECK(sim.enable() == 1);
    notReady(lib, sim);
    delayLoopKeepsTheTick(lib, sim);
    pollingEndsOnTime(lib, sim);
    inputLandsAtTheHorizon(lib, sim);
    uartLeavesAtTheLineSpeed(lib, sim);
    ringAndI2cWithinAGrant(lib, sim);
    eventsKeepTheirInstant(lib, sim);
    spinningGuestIsStopped(lib, sim);
    slicedWaitsKeepTheGuard(lib, sim);
    crashIsReported(lib, sim);
    crashLoopBacksOff(lib, sim);
    pauseAndReset(lib, sim);
    runsAreReproducible(lib, sim);
    return finish("tst_hostboard_simtime");
}
