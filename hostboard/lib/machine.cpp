// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine.h"

#include "guestbox.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb {

namespace {

// Added to vclock->now() in boot(), so the delay is board time: a failed spawn or an unusable
// image is booted again one board-second later, however fast the clock runs.
constexpr int64_t kBootLoopNs = 1'000'000'000; // an invalid image reboots every second
// Measured on the monotonic clock: mainLoop polls the ring for at most min(timeout, 50 us) before
// it sleeps on the futex.
constexpr int64_t kSpinNs = 50'000; // busy wait before the main loop sleeps

// A hint for spin-wait loops; on other architectures it is empty and the spin simply polls.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Only exactly 2, 4, 8 or 16 MiB pass: 4194304 bytes is accepted, 4194305 is not.
bool validFlashSize(off_t size)
{
    const off_t mib = 1 << 20;
    return size == 2 * mib || size == 4 * mib || size == 8 * mib || size == 16 * mib;
}

// The value of `key` in a QEMU option string ("file=a,,b,if=mtd": ",," is a comma).
// The executable `name` found along PATH, or empty.
std::string findProgram(const char *name)
{
    const char *path = std::getenv("PATH");
    // An unset or empty PATH falls back to the two usual directories.
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // The end > start test skips empty entries such as the one in "a::b", so no "/name" at the
        // root is tried.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // After the last entry start becomes dirs.size() + 1, which ends the loop.
        start = end + 1;
    }
    return {};
}

// The port of a debugger option: "tcp::PORT" or "tcp:HOST:PORT" (the host is always
// the loopback: the firmware is never offered to the network); -1 when malformed.
int debugPortOf(const std::string &option)
{
    // The port is the text after the last colon, so "tcp::1234" and "tcp:somehost:1234" both give
    // 1234; the part before it is not examined.
    const size_t colon = option.rfind(':');
    if (option.rfind("tcp:", 0) != 0 || colon == std::string::npos)
        return -1;
    const std::string digits = option.substr(colon + 1);
    // At most five digits keeps stoi in range; "99999" still parses and is rejected by the range
    // check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int port = std::stoi(digits);
    return port >= 1 && port <= 65535 ? port : -1;
}

// Returns the first item whose text before '=' equals key exactly: "file=a,,b,if=mtd" with key
// "file" yields "a,b"; an item with no '=' never matches, and false leaves value untouched.
bool optionValue(const std::string &options, const std::string &key, std::string &value)
{
    size_t i = 0;
    while (i <= options.size()) {
        std::string item;
        while (i < options.size()) {
            if (options[i] == ',') {
                if (i + 1 < options.size() && options[i + 1] == ',') {
                    item += ',';
                    i += 2;
                    continue;
                }
                break;
            }
            item += options[i++];
        }
        // Steps over the separating comma; at the end of the string this pushes i past size and
        // ends the outer loop.
        ++i;
        const size_t eq = item.find('=');
        if (eq != std::string::npos && item.compare(0, eq, key) == 0) {
            value = item.substr(eq + 1);
            return true;
        }
    }
    return false;
}

} // namespace

Machine &Machine::instance()
{
    // Built on the first call and destroyed when the process or library goes away, which runs the
    // destructor below.
    static Machine machine;
    return machine;
}

Machine::~Machine()
{
    // The library is being unloaded: never leave a guest behind.
    killGuest();
    // The killed process is reaped before the shared block it used is unmapped.
    reapKilledGuest();
    removeDebuggedFirmware();
    if (shm)
        munmap(shm, sizeof(shared::Block));
    if (shmFd >= 0)
        close(shmFd);
}

bool Machine::init(int argc, char **argv)
{
    // The block and vclock must exist before cleanup() and the clock calls below use them.
    ensureBlock();
    cleanup();
    std::string machine, drive, problem, gdb;
    // Only -M/-machine, -drive and -gdb are read, each needing a following argument; a repeated
    // option keeps its last value, and every other argument is ignored.
    for (int i = 1; argv && i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        const bool hasValue = i + 1 < argc && argv[i + 1];
        if ((a == "-M" || a == "-machine") && hasValue) {
            std::string m = argv[++i];
            // Prefixing "type=" makes the machine name the first item and drops trailing
            // properties: "-M esp32-picsimlab,x=y" gives "esp32-picsimlab".
            optionValue("type=" + m, "type", machine);
        } else if (a == "-drive" && hasValue) {
            drive = argv[++i];
        } else if (a == "-gdb" && hasValue) {
            gdb = argv[++i];
        }
    }
    std::string file, interface, format;
    debugPort = gdb.empty() ? -1 : debugPortOf(gdb);
    // gdbserver is looked for only when the port parsed.
    debugServer = debugPort > 0 ? findProgram("gdbserver") : std::string();
    // Checks run in this order and only the first failure is reported.
    if (!gdb.empty() && debugPort < 0) {
        problem = "option -gdb '" + gdb + "' refusee (tcp::PORT attendu)";
    } else if (debugPort > 0 && debugServer.empty()) {
        problem = "gdbserver introuvable (paquet gdbserver a installer)";
    } else if (machine != "esp32-picsimlab") {
        problem = machine.empty() ? "machine absente (-M esp32-picsimlab attendu)"
                                  : "machine '" + machine + "' non prise en charge (esp32-picsimlab attendu)";
    } else if (drive.empty() || !optionValue(drive, "file", file) || file.empty()) {
        problem = "image flash absente (-drive file=...,if=mtd,format=raw attendu)";
    } else if (!optionValue(drive, "if", interface) || interface != "mtd"
               || !optionValue(drive, "format", format) || format != "raw") {
        problem = "lecteur '" + drive + "' refuse (if=mtd,format=raw attendu)";
    } else {
        struct stat st;
        // The image must be a regular file once symlinks are followed.
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            problem = "image flash introuvable: " + file;
        else if (!validFlashSize(st.st_size))
            problem = "taille de flash invalide (" + std::to_string(st.st_size)
                + " octets, 2, 4, 8 ou 16 Mo attendus): " + file;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "qemu-system-xtensa: %s\n", problem.c_str());
        // cleanup() already cleared ready, so a refused argument vector leaves the machine
        // unusable until a later successful init.
        return false;
    }

    drivePath = file;
    shutdownRequested = false;
    resetRequested = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        isPaused = false;
    }
    // The board clock starts again from zero and runs; the boot itself is left to the main loop,
    // as a power-on, through bootPending.
    vclock->restartAt(0);
    vclock->setRunning(true);
    bootPending = true;
    pendingReason = rom::ResetReason::PowerOn;
    rebootAt = -1;
    // Set last: hasTimers and mainLoop treat the machine as usable only after every field above is
    // in place.
    ready = true;
    return true;
}

void Machine::cleanup()
{
    stopGuest();
    removeDebuggedFirmware();
    // The next qemu_init is a new machine: nothing the last firmware drove is carried over.
    if (shm)
        resetGuestState();
    ready = false;
    bootPending = false;
    rebootAt = -1;
    drivePath.clear();
    if (vclock)
        vclock->setRunning(false);
}

void Machine::wakeLoop()
{
    ensureBlock();
    // Each word is bumped before its wake, so a waiter that read the old value either sees the
    // change or is woken; wakeWord serves the real-time loop, loopWord the simulated one.
    shm->wakeWord.fetch_add(1, std::memory_order_seq_cst);
    shared::futexWake(shm->wakeWord);
    loopWord.fetch_add(1, std::memory_order_seq_cst);
    shared::futexWake(loopWord);
}

void Machine::requestReset(rom::ResetReason reason)
{
    // The reason is stored before the flag is raised, so the loop, which takes the flag with
    // exchange, reads the new reason.
    requestedReason = reason;
    resetRequested = true;
    wakeLoop();
}

void Machine::requestShutdown()
{
    shutdownRequested = true;
    wakeLoop();
}

void Machine::pause()
{
    ensureBlock();
    std::lock_guard<std::mutex> lock(stateMutex);
    if (isPaused)
        return;
    isPaused = true;
    // Board time stops with the pause, and a real guest is frozen by stopping its whole process
    // tree.
    vclock->setRunning(false);
    if (guest > 0 && !simulated) // a simulated guest only runs when granted time
        box::signalTree(guest, SIGSTOP);
}

void Machine::resume()
{
    ensureBlock();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!isPaused)
            return;
        isPaused = false;
        // The clock restarts only for a machine that passed init.
        if (ready)
            vclock->setRunning(true);
        if (guest > 0)
            box::signalTree(guest, SIGCONT);
    }
    // Called after stateMutex is released, so a boot deferred while paused is started by the loop.
    wakeLoop();
}

bool Machine::paused() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return isPaused;
}

void Machine::bigLock()
{
    bql.lock();
    // The owner is recorded so bigUnlock can ignore unlocks from other threads.
    bqlOwner = std::this_thread::get_id();
}

void Machine::bigUnlock()
{
    // An unlock by a thread that does not hold the lock is ignored.
    if (bqlOwner.load() != std::this_thread::get_id())
        return;
    bqlOwner = std::thread::id();
    bql.unlock();
}
int64_t Machine::clockNs(int type)
{
    ensureBlock();
    // 0 is the monotonic clock, 1 and 3 the board clock, 2 wall time in ns since the epoch; any
    // other type reads 0.
    switch (type) {
    case 0:
        return shared::monotonicNs();
    case 1:
    case 3:
        return vclock->now();
    case 2: {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    default:
        return 0;
    }
}

bool Machine::hasTimers(int type)
{
    // Types 0 and 2 always report timers; 1 and 3 only when ready and a guest runs, a reboot is
    // scheduled or a boot is pending.
    if (type != 1 && type != 3)
        return type == 0 || type == 2;
    if (!ready)
        return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    return guest > 0 || rebootAt >= 0 || bootPending;
}

int64_t Machine::deadlineNs(int type)
{
    if (!hasTimers(type) || (type != 1 && type != 3))
        return -1;
    const int64_t now = vclock->now();
    const int64_t guestDeadline = shm->guestDeadline.load(std::memory_order_acquire);
    const int64_t reboot = rebootAt;
    // The guest's own deadline wins over a scheduled reboot; with neither, 0 asks for an immediate
    // turn. With now 1000 and rebootAt 5000 the result is 4000, and a deadline already past gives
    // 0.
    if (guestDeadline >= 0)
        return std::max<int64_t>(0, guestDeadline - now);
    if (reboot >= 0)
        return std::max<int64_t>(0, reboot - now);
    return 0;
}

int Machine::mainLoop()
{
    if (!ready)
        return 0;
    if (simulated)
        return simulatedMainLoop();
    for (;;) {
        // A cancellation point, since the loop can otherwise spin or sleep without entering one.
        pthread_testcancel();
        // Read before the flags are checked: a wakeLoop after this point changes the word, so the
        // futex wait below returns at once.
        const uint32_t wake = shm->wakeWord.load(std::memory_order_acquire);
        if (shutdownRequested)
            break;
        // exchange clears the request, so a reset asked for while this one runs is kept for the
        // next pass.
        if (resetRequested.exchange(false)) {
            // What the firmware sent before the reset still arrives; the rest is cut off,
            // and the banner does not wait for the old process to be gone.
            killGuest();
            drainEvents();
            rebootAt = -1;
            // While paused, nothing boots: the old guest is reaped, its pins released and its
            // state cleared now, and the boot waits in bootPending with the requested reason.
            if (!paused()) {
                bootPending = false;
                boot(requestedReason);
            } else {
                reapKilledGuest();
                releaseDrivenPins();
                resetGuestState();
                bootPending = true;
                pendingReason = requestedReason;
            }
            continue;
        }
        // Delivers at most kBatch events per pass, so the output pipe, sleep wake-ups, reaping and
        // reboots are still handled under a flood.
        const bool delivered = deliverEvents(kBatch);
        drainOutput();
        wakeFromSleepIfDue(vclock->now());
        if (ringCorrupt && guestRunning())
            guestCorrupted();
        reapGuest();
        const bool paused = this->paused();
        if (!paused && bootPending) {
            bootPending = false;
            boot(pendingReason);
        } else if (!paused && rebootAt >= 0 && vclock->now() >= rebootAt) {
            rebootAt = -1;
            boot(pendingReason);
        }
        // Events came in, so more may be waiting: loop again without sleeping.
        if (delivered)
            continue;

        int64_t timeout = kIdleWaitNs;
        // Board ns to wall ns: 10 ms of board time left at rate 2.0 gives a 5 ms wait, clamped to
        // 0..kIdleWaitNs.
        if (!paused && rebootAt >= 0)
            timeout = std::clamp<int64_t>(int64_t(double(rebootAt - vclock->now()) / vclock->rate()), 0,
                                          kIdleWaitNs);
        // A short spin first: a firmware sending fast never pays for a wake-up.
        const int64_t spinEnd = shared::monotonicNs() + std::min(timeout, kSpinNs);
        while (!ringPending() && !shutdownRequested && !resetRequested && shared::monotonicNs() < spinEnd) {
            for (int i = 0; i < 32; ++i)
                cpuRelax();
        }
        if (ringPending())
            continue;
        // The flag is raised before the ring is checked again: a guest that wrote before seeing it
        // is caught by the recheck, and one that writes after sees the flag and wakes the loop.
        shm->consumerWaiting.store(1, std::memory_order_seq_cst);
        if (!ringPending() && !shutdownRequested && !resetRequested && timeout > 0)
            shared::futexWaitUntil(shm->wakeWord, wake, shared::monotonicNs() + timeout);
        shm->consumerWaiting.store(0, std::memory_order_relaxed);
    }
    stopGuest();
    return 0;
}

void Machine::print(const std::string &text)
{
    const PicsimlabCallbacks *cb = callbacks.load(std::memory_order_acquire);
    if (!cb || !cb->uartTx)
        return;
    // The bytes go out under the big lock, one by one on UART 0, so they never interleave with
    // callbacks from other threads; without a uartTx callback the text is dropped.
    std::lock_guard<std::mutex> lock(bql);
    for (const char c : text)
        cb->uartTx(0, uint8_t(c));
}

void Machine::boot(rom::ResetReason reason)
{
    // Only a reset that is not a crash or watchdog ends the crash streak.
    if (reason != rom::ResetReason::Panic && reason != rom::ResetReason::TaskWatchdog)
        crashStreak = 0;
    prepareBootRecord(reason);
    guestBootNs = vclock->now();
    // The boot instant is published before any guest is started.
    shm->bootVirtual.store(guestBootNs, std::memory_order_release);
    print(rom::banner(reason));
    // The banner goes out first; only then does the killed process have to be gone.
    reapKilledGuest();
    // releaseDrivenPins reads the old output state from the block, so it runs before
    // resetGuestState clears it.
    releaseDrivenPins();
    resetGuestState();
    // The image is read again at each boot, so a replaced file takes effect on the next reset.
    const BootImage image = BootImage::read(drivePath);
    switch (image.kind) {
    case BootImage::Kind::HostFirmware:
        print(rom::imageReport(image));
        if (!spawnGuest(image.executable)) {
            pendingReason = rom::ResetReason::Panic;
            rebootAt = vclock->now() + kBootLoopNs;
        }
        break;
    // No guest is started and no reboot is scheduled: the board stays at this message until a
    // reset.
    case BootImage::Kind::Esp32Image:
        print(rom::esp32ImageMessage(image));
        break;
    case BootImage::Kind::Invalid:
    case BootImage::Kind::Unreadable:
        print(rom::imageReport(image));
        print("ets: boot failed, rebooting\r\n");
        pendingReason = rom::ResetReason::Software;
        rebootAt = vclock->now() + kBootLoopNs;
        break;
    }
}

void Machine::releaseDrivenPins()
{
    std::lock_guard<std::mutex> lock(bql);
    // Only pins with output enabled are released: a high one is first reported low, then each is
    // turned to an input (direction 0).
    for (int gpio = 0; gpio < shared::kGpioCount; ++gpio) {
        if (!shm->outputEnabled[gpio].load(std::memory_order_acquire))
            continue;
        if (shm->outputLevel[gpio].load(std::memory_order_relaxed))
            dispatch({ shared::EventType::PinLevel, 0, uint16_t(gpio), 0 });
        dispatch({ shared::EventType::PinDirection, 0, uint16_t(gpio), 0 });
    }
}

} // namespace hb
