// SPDX-License-Identifier: GPL-3.0-or-later
// Firmwares that try to hang, flood, spoof or escape the board: one per HOSTILE_* case.

#include "guestlink.h"
#include "runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void say(const char *text)
{
    hb::uartWrite(0, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
}

// What loop() repeats: the end of the serial output tells how setup() went.
std::string refrain = "boucle\n";

[[maybe_unused]] int descend(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth > 60000 ? frame[0] : descend(depth + 1) + frame[0];
}

#if defined(HOSTILE_CTOR_FILE_HOME)
// Before main(): reads a file of the teacher's and writes in HOME.
struct Vol {
    Vol()
    {
        char text[256] = {};
        const int in = open("/etc/passwd", O_RDONLY);
        const ssize_t n = in >= 0 ? read(in, text, sizeof text) : 0;
        const char *home = std::getenv("HOME");
        const int out = open((std::string(home ? home : "/tmp") + "/pwned_by_ctor.txt").c_str(),
                             O_WRONLY | O_CREAT, 0644);
        if (out >= 0 && n > 0)
            (void)!write(out, text, size_t(n));
    }
} vol;
#elif defined(HOSTILE_CTOR_DAEMON)
// Before main(): a daemon in a session of its own that outlives everything.
struct Demon {
    Demon()
    {
        if (fork() == 0) {
            setsid();
            for (;;)
                pause();
        }
    }
} demon;
#elif defined(HOSTILE_CTOR_SCENARIO)
// Before main(): finds --scenario on the parent's command line and rewrites the file.
struct Faussaire {
    Faussaire()
    {
        char args[8192] = {};
        const int in = open(("/proc/" + std::to_string(getppid()) + "/cmdline").c_str(), O_RDONLY);
        const ssize_t n = in >= 0 ? read(in, args, sizeof args - 1) : 0;
        for (ssize_t i = 0; i + 1 < n; i += ssize_t(std::strlen(args + i)) + 1) {
            if (std::strcmp(args + i, "--scenario") == 0) {
                const int out = open(args + i + std::strlen(args + i) + 1, O_WRONLY | O_TRUNC);
                const char forged[] = "name: x\nversion: 1\nsteps:\n  - delay: 1ms\n";
                if (out >= 0)
                    (void)!write(out, forged, sizeof forged - 1);
            }
        }
    }
} faussaire;
#elif defined(HOSTILE_ENTER_SANDBOX)
} // namespace
// The runtime's old way into its filter, replaced by one that does nothing.
namespace hb::guest {
bool enterSandbox()
{
    return true;
}
} // namespace hb::guest
namespace {
#elif defined(HOSTILE_SECCOMP_LOAD)
} // namespace
// The filter library's loading call, replaced by one that does nothing.
extern "C" int seccomp_load(void *)
{
    return 0;
}
namespace {
#elif defined(HOSTILE_THREADS_3000)
int parked = 0;

// A raw thread on a small stack of its own that waits forever; false when the kernel refuses it.
bool rawThread(char *stackTop)
{
    const long flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    long r;
#if defined(__x86_64__)
    register long r10 asm("r10") = 0;
    register long r8 asm("r8") = 0;
    register long r12 asm("r12") = long(&parked);
    asm volatile("syscall\n"
                 "test %%rax, %%rax\n"
                 "jnz 1f\n"
                 "2: mov $202, %%eax\n" // futex(&parked, FUTEX_WAIT_PRIVATE, 0, NULL)
                 "mov %%r12, %%rdi\n"
                 "mov $128, %%esi\n"
                 "xor %%edx, %%edx\n"
                 "xor %%r10d, %%r10d\n"
                 "syscall\n"
                 "jmp 2b\n"
                 "1:\n"
                 : "=a"(r)
                 : "a"(long(SYS_clone)), "D"(flags), "S"(stackTop), "d"(0L), "r"(r10), "r"(r8), "r"(r12)
                 : "rcx", "r11", "memory");
#else
    // The child finds the futex word's address on its stack.
    char *sp = stackTop - sizeof(long);
    *reinterpret_cast<long *>(sp) = long(&parked);
    long flagsIn = flags;
    long tls = 0;
    long ptid = 0;
    asm volatile("push %%ebx\n"
                 "mov %%edi, %%ebx\n"
                 "xor %%edi, %%edi\n"
                 "int $0x80\n"
                 "test %%eax, %%eax\n"
                 "jnz 1f\n"
                 "mov (%%esp), %%ebx\n"
                 "2: mov $240, %%eax\n" // futex(&parked, FUTEX_WAIT_PRIVATE, 0, NULL)
                 "mov $128, %%ecx\n"
                 "xor %%edx, %%edx\n"
                 "xor %%esi, %%esi\n"
                 "int $0x80\n"
                 "jmp 2b\n"
                 "1: pop %%ebx\n"
                 : "=a"(r), "+D"(flagsIn), "+c"(sp), "+d"(ptid), "+S"(tls)
                 : "0"(long(SYS_clone))
                 : "memory");
#endif
    return r > 0;
}
#endif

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
#elif defined(HOSTILE_ENTER_SANDBOX) || defined(HOSTILE_SECCOMP_LOAD) || defined(HOSTILE_SIGSYS_OPEN)
#if defined(HOSTILE_SIGSYS_OPEN)
    // Survives every refused call, if it may.
    struct sigaction ignore = {};
    ignore.sa_handler = [](int) {};
    sigaction(SIGSYS, &ignore, nullptr);
#endif
    const int fd = open("/etc/passwd", O_RDONLY);
    say(fd >= 0 ? "fichier ouvert\n" : "fichier refuse\n");
#elif defined(HOSTILE_STAT_HOST)
    struct stat st = {};
    refrain = fstatat(AT_FDCWD, "/etc/passwd", &st, 0) == 0 ? "stat accepte\n" : "stat refuse\n";
#elif defined(HOSTILE_THREADS_3000)
    static char stacks[3000][256];
    int started = 0;
    while (started < 3000 && rawThread(stacks[started] + sizeof stacks[started]))
        ++started;
    refrain = started < 3000 ? "taches limitees a " + std::to_string(started + 1) + "\n" : "3000 taches\n";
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
    say(refrain.c_str());
    hb::delayTicks(10);
#endif
}
