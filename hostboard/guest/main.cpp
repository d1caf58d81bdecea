// SPDX-License-Identifier: LGPL-2.1-or-later
// Entry point of a host firmware: attaches to the board that started it, then
// runs the firmware's setup() once and loop() forever. The system call filter is in place
// long before: the process's entry point loads it (startguard.cpp).

#include "guestlink.h"
#include "runtime.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void setup();
void loop();
// The Arduino core's, when the firmware has one: the loop watchdog fed before loop(),
// serialEvent() after.
void velorinBeforeLoop() __attribute__((weak));
void serialEventRun() __attribute__((weak));

namespace {

const uint8_t *paintedLow = nullptr;
const uint8_t *paintedHigh = nullptr;

// Fills the stack below the caller's frame, where setup() and loop() will run, so that the
// deepest use can be found again (uxTaskGetStackHighWaterMark).
[[gnu::noinline]] void paintLoopStack()
{
    constexpr size_t kPainted = 64 * 1024;
    auto *area = static_cast<uint8_t *>(__builtin_alloca(kPainted));
    std::memset(area, hb::kStackPaint, kPainted);
    __asm__ volatile("" : : "r"(area) : "memory");
    paintedLow = area;
    paintedHigh = area + kPainted;
}

} // namespace

void hb::loopStackPainted(const uint8_t **low, const uint8_t **high)
{
    *low = paintedLow;
    *high = paintedHigh;
}

int main(int argc, char **argv)
{
    int fd = -1;
    long parent = -1;
    bool debugged = false;  // started by gdbserver, our parent, for the board
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--hostboard-fd=", 15) == 0)
            fd = std::atoi(argv[i] + 15);
        else if (std::strncmp(argv[i], "--hostboard-parent=", 19) == 0)
            parent = std::atol(argv[i] + 19);
        else if (std::strncmp(argv[i], "--hostboard-flash=", 18) == 0)
            hb::guest::setFlash(std::atoi(argv[i] + 18));
        else if (std::strcmp(argv[i], "--hostboard-debugged") == 0)
            debugged = true;
    }
    if (fd < 0 || parent <= 0) {
        dprintf(STDERR_FILENO, "Ce programme est un firmware pour le simulateur Velorin : "
                             "ouvrez firmware.bin depuis le simulateur.\n");
        return 2;
    }
    // The board sets what it must before exec (dying with it, precise sleeps, no core file):
    // the filter refuses such calls here.
    if (!debugged && getppid() != pid_t(parent))
        return 0;
    // The descriptor stays open: the handler of a refused call writes its number there.
    if (!hb::guest::attach(fd)) {
        dprintf(STDERR_FILENO, "velorin-guest: carte introuvable\n");
        return 2;
    }
    hb::guest::restoreRtc();
    hb::guest::watchFaults();
    hb::guest::watchSpins();
    hb::guest::openConsole();
    paintLoopStack();
    hb::guest::sketchCalled(true);
    setup();
    // A loop() that only polls (no output, no sleep) gives the host's CPU a
    // breather now and then; any input change ends the breather at once.
    constexpr int kIdleLoops = 100;
    constexpr int64_t kBreatherNs = 200'000;
    int idleLoops = 0;
    for (;;) {
        const uint64_t before = hb::guest::activity();
        hb::guest::sketchCalled(false);
        if (velorinBeforeLoop)
            velorinBeforeLoop();
        loop();
        hb::guest::loopReturned();
        hb::guest::serviceInterrupts();
        if (serialEventRun)
            serialEventRun();
        hb::guest::afterLoop();
        if (hb::guest::activity() != before) {
            idleLoops = 0;
        } else if (++idleLoops >= kIdleLoops) {
            idleLoops = 0;
            hb::guest::idleWait(kBreatherNs);
        }
    }
}
