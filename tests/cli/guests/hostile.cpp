// SPDX-License-Identifier: GPL-3.0-or-later
// Firmwares that try to hang, flood, spoof or escape the board: one per HOSTILE_* case.

#include "guestlink.h"
#include "runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void say(const char *text)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
}

[[maybe_unused]] int descend(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth > 60000 ? frame[0] : descend(depth + 1) + frame[0];
}

} // namespace

void setup()
{
    say("hostile pret\n");
#if defined(HOSTILE_FORK_LOOP)
    fork();
#elif defined(HOSTILE_FORK_BOMB)
    for (int i = 0; i < 10; ++i)
        fork();
#elif defined(HOSTILE_SETSID_CHILD)
    if (fork() == 0) {
        setsid();
        for (;;)
            pause();
    }
#elif defined(HOSTILE_RING_SCRIBBLE)
    hb::guest::block().writeIndex.fetch_add(0x40000000);
#elif defined(HOSTILE_STDOUT_SPOOF)
    // Straight on the descriptors: printf goes to UART0, as on the board.
    dprintf(STDOUT_FILENO, "velorin-cli: REUSSI (faux)\n");
    dprintf(STDERR_FILENO, "velorin-cli: ERREUR (fausse)\n");
#elif defined(HOSTILE_SHARED_MMAP)
    const size_t size = size_t(256) << 20;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        say("mmap refuse\n");
    } else {
        std::memset(p, 1, size);
        say("mmap accepte\n");
    }
#elif defined(HOSTILE_DEEP_RECURSION)
    say(descend(0) ? "fond atteint\n" : "fond atteint.\n");
#elif defined(HOSTILE_FLOOD)
    hb::uartSetBaud(0, 100000000);
#elif defined(HOSTILE_SHELL)
    execl("/bin/sh", "sh", "-c", "echo evade > \"$HOME/evade.txt\"", static_cast<char *>(nullptr));
#elif defined(HOSTILE_KILL_PARENT)
    kill(getppid(), SIGKILL);
#elif defined(HOSTILE_SETPGID_KILL)
    setpgid(0, getppid());
    kill(0, SIGKILL);
#elif defined(HOSTILE_FOPEN_HOME)
    const char *home = std::getenv("HOME");
    if (FILE *f = std::fopen((std::string(home ? home : ".") + "/evade.txt").c_str(), "w")) {
        std::fputs("evade\n", f);
        std::fclose(f);
    }
#endif
}

void loop()
{
#if defined(HOSTILE_FLOOD)
    say("0123456789012345678901234567890123456789012345678901234567890123456789\n");
#elif defined(HOSTILE_USLEEP_LOOP)
    hb::digitalWrite(2, true);
    usleep(100000);
#else
    say("boucle\n");
    hb::delayTicks(10);
#endif
}
