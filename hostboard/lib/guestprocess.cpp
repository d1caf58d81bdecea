// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace hb {

namespace {

constexpr int kGuestFd = 3;
constexpr int kGuestFlashFd = 4; // the flash image, for the firmware's NVS

// Address space a host firmware may use for its data (heap, globals, task stacks):
// 64 MiB, about 120 times the ESP32's 520 KiB of RAM, ample for the C++ runtime and any
// sketch written for the board, yet a runaway allocation fails inside the firmware (a
// null malloc, a std::bad_alloc ending in abort) as it would on the board.
constexpr rlim_t kGuestDataLimit = rlim_t(64) << 20;
// The main stack (the loop task's): recursion beyond ends in a crash.
constexpr rlim_t kGuestStackLimit = rlim_t(8) << 20;
// All the address space: the data and the stack plus what the runtime maps (the program,
// the C and C++ libraries, the shared block: about 20 MiB), so that no kind of mapping
// (a shared one included) escapes the data limit.
constexpr rlim_t kGuestAddressLimit = kGuestDataLimit + kGuestStackLimit + (rlim_t(48) << 20);
// Files the firmware writes (the flash image only) never grow beyond the largest flash.
constexpr rlim_t kGuestFileLimit = rlim_t(16) << 20;

struct GuestFds
{
    int shared; // the shared block
    int flash; // the flash image, or -1
    int output; // where standard output and error go, or -1 to keep ours
    int debug = -1; // a socket where a debugger connects: its connection becomes stdin and stdout (gdbserver's protocol)
};

// In the child, between fork and exec: async-signal-safe calls only. `report` stays open
// (close-on-exec). 0 or an errno value.
int prepareChild(const GuestFds &fds, int report)
{
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig : { SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP,
                     SIGTTIN, SIGTTOU, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGXFSZ })
        sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || setpgid(0, 0) != 0
        || (fds.shared == kGuestFd ? fcntl(kGuestFd, F_SETFD, 0) : dup2(fds.shared, kGuestFd)) < 0
        || (fds.flash >= 0 && dup2(fds.flash, kGuestFlashFd) < 0))
        return errno;
    if (fds.debug >= 0) {
        // From here on the child waits for the debugger: the parent hears of success now.
        close(report);
        const int link = accept(fds.debug, nullptr, nullptr);
        if (link < 0 || dup2(link, 0) < 0 || dup2(link, 1) < 0 || (fds.output >= 0 && dup2(fds.output, 2) < 0)
            || (link > 1 && close(link) != 0))
            return errno;
    } else {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || (null != 0 && (dup2(null, 0) < 0 || close(null) != 0)))
            return errno;
        if (fds.output >= 0 && (dup2(fds.output, 1) < 0 || dup2(fds.output, 2) < 0))
            return errno;
    }
    // Nothing else of ours: the firmware gets no descriptor it was not given.
    if ((report > kGuestFlashFd + 1 && close_range(kGuestFlashFd + 1, unsigned(report) - 1, 0) != 0)
        || close_range(unsigned(report) + 1, ~0U, 0) != 0)
        return errno;
    const std::pair<int, rlim_t> limits[] = { { RLIMIT_DATA, kGuestDataLimit },
                                              { RLIMIT_AS, kGuestAddressLimit },
                                              { RLIMIT_STACK, kGuestStackLimit },
                                              { RLIMIT_FSIZE, kGuestFileLimit },
                                              { RLIMIT_CORE, 0 } };
    for (const auto &[resource, value] : limits) {
        const rlimit limit { value, value };
        if (setrlimit(resource, &limit) != 0)
            return errno;
    }
    return 0;
}

// posix_spawn with the guest's settings and limits, which posix_spawn cannot set: the
// child sets everything itself between fork and exec. Returns 0 or an errno value.
int spawnLimited(pid_t &pid, const char *path, char *const args[], const GuestFds &fds)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // Keep the report pipe clear of the descriptors the child sets up.
    for (int &fd : report) {
        if (fd <= kGuestFlashFd) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kGuestFlashFd + 1);
            close(fd);
            fd = moved;
        }
    }
    if (report[0] < 0 || report[1] < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (child == 0) {
        int e = prepareChild(fds, report[1]);
        if (e == 0) {
            execve(path, args, environ);
            e = errno;
        }
        while (write(report[1], &e, sizeof e) < 0 && errno == EINTR) { }
        _exit(127);
    }
    close(report[1]);
    int e = 0;
    ssize_t n;
    while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) { }
    close(report[0]);
    if (n == ssize_t(sizeof e)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        return e;
    }
    pid = child;
    return 0;
}

// Above the descriptors the child is given, so that no dup2 overwrites it.
int moveAbove(int fd)
{
    if (fd < 0 || fd > kGuestFlashFd)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kGuestFlashFd + 1);
    close(fd);
    return moved;
}

// What the sandbox refused, named as the kernel knows it.
std::string forbiddenCallReport(int32_t call)
{
    std::string name = "#" + std::to_string(call);
    if (call >= 0 && call < 4096) {
        if (char *known = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call)) {
            name = known;
            std::free(known);
        }
    }
    return "\r\nVelorin: appel systeme interdit au firmware: " + name + "\r\n";
}

// A socket listening on 127.0.0.1:port, or -1 (errno set).
int listenOnLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0
        || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace

void Machine::removeDebuggedFirmware()
{
    if (debuggedFirmware.empty())
        return;
    unlink((debuggedFirmware + "/firmware").c_str());
    rmdir(debuggedFirmware.c_str());
    debuggedFirmware.clear();
}

bool Machine::spawnGuest(const std::vector<uint8_t> &executable)
{
    auto fail = [this](const char *what, int error) {
        print(std::string("E (40) boot: ") + what + ": " + std::strerror(error) + "\r\n");
        return false;
    };
    if (shmFd < 0)
        return fail("shared memory unavailable", ENOSYS);

    // A private folder: nobody else can place or swap the program we run.
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::vector<char> dir(base.begin(), base.end());
    const char suffix[] = "/velorin-guest-XXXXXX";
    dir.insert(dir.end(), suffix, suffix + sizeof suffix);
    if (!mkdtemp(dir.data()))
        return fail("cannot create the firmware folder", errno);
    const std::string folder = dir.data();
    const std::string path = folder + "/firmware";
    auto removeAll = [&] {
        unlink(path.c_str());
        rmdir(folder.c_str());
    };

    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        const int e = errno;
        removeAll();
        return fail("cannot extract the firmware", e);
    }
    size_t done = 0;
    while (done < executable.size()) {
        const ssize_t n = write(fd, executable.data() + done, executable.size() - done);
        if (n <= 0) {
            const int e = errno;
            close(fd);
            removeAll();
            return fail("cannot extract the firmware", e);
        }
        done += size_t(n);
    }
    close(fd);

    const int flashFd = moveAbove(open(drivePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    const int outputEnd = openOutput();

    std::string fdArg = "--hostboard-fd=" + std::to_string(kGuestFd);
    std::string parentArg = "--hostboard-parent=" + std::to_string(getpid());
    char name[] = "velorin-guest";
    std::string flashArg = "--hostboard-flash=" + std::to_string(flashFd >= 0 ? kGuestFlashFd : -1);
    char *args[] = { name, fdArg.data(), parentArg.data(), flashArg.data(), nullptr };
    // Under the debugger: the child waits for the first connection to the port on the loopback
    // (gdbserver itself would listen on every interface), which becomes gdbserver's stdin and
    // stdout; gdbserver starts the firmware stopped, and is then its parent. The firmware's own
    // standard output goes to its standard error.
    char once[] = "--once";
    char stdio[] = "-";
    char debugged[] = "--hostboard-debugged";
    std::string program = path;
    char *debugArgs[] = { debugServer.data(), once,          stdio,    program.data(), fdArg.data(),
                          parentArg.data(),   flashArg.data(), debugged, nullptr };
    const bool debugging = debugPort > 0;
    const int debugFd = debugging ? moveAbove(listenOnLoopback(debugPort)) : -1;
    if (debugging && debugFd < 0) {
        const int e = errno;
        if (flashFd >= 0)
            close(flashFd);
        if (outputEnd >= 0)
            close(outputEnd);
        removeAll();
        return fail("cannot listen for the debugger", e);
    }

    int rc;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        pid_t pid = -1;
        // Another thread forking while our file was open for writing gives ETXTBSY for a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            rc = debugging
                ? spawnLimited(pid, debugServer.c_str(), debugArgs, { shmFd, flashFd, outputEnd, debugFd })
                : spawnLimited(pid, path.c_str(), args, { shmFd, flashFd, outputEnd });
            if (rc != ETXTBSY)
                break;
            usleep(1000);
        }
        if (rc == 0) {
            guest = pid;
            if (isPaused)
                kill(pid, SIGSTOP);
        }
    }
    if (flashFd >= 0)
        close(flashFd);
    if (outputEnd >= 0)
        close(outputEnd);
    if (debugFd >= 0)
        close(debugFd);
    // The running program no longer needs its file; gdbserver starts it later and the
    // debugger may read it: then it goes with the next boot.
    removeDebuggedFirmware();
    if (debugging && rc == 0)
        debuggedFirmware = folder;
    else
        removeAll();
    if (rc != 0)
        return fail("cannot start the host firmware", rc);
    return true;
}

void Machine::killGuest()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (guest <= 0)
        return;
    // The whole group: whatever the firmware may have started goes with it.
    kill(-guest, SIGKILL);
    kill(guest, SIGKILL);
    dyingGuest = guest;
    guest = -1;
}

void Machine::reapKilledGuest()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (dyingGuest <= 0)
        return;
    while (waitpid(dyingGuest, nullptr, 0) < 0 && errno == EINTR) { }
    dyingGuest = -1;
}

void Machine::stopGuest()
{
    killGuest();
    reapKilledGuest();
    if (shm)
        drainEvents();
    closeOutput();
}

void Machine::reapGuest()
{
    int status = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (guest <= 0)
            return;
        // Its group goes first, while the zombie still holds the group's number.
        siginfo_t info {};
        if (waitid(P_PID, id_t(guest), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == guest)
            kill(-guest, SIGKILL);
        const pid_t r = waitpid(guest, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno != ECHILD))
            return;
        if (r < 0)
            status = W_EXITCODE(127, 0); // reaped behind our back
        guest = -1;
    }
    drainEvents();
    drainOutput();
    if (ringCorrupt) {
        guestCorrupted();
        return;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == shared::kRestartExitStatus) {
        guestRestarted();
        return;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        print(forbiddenCallReport(shm->forbiddenCall.load(std::memory_order_acquire) - 1));
    print(rom::panicReport(status, shared::FaultAccess(shm->faultAccess.load(std::memory_order_acquire))));
    rebootAfterPanic();
}

void Machine::guestCorrupted()
{
    killGuest();
    reapKilledGuest();
    drainOutput();
    print("\r\nVelorin: memoire partagee corrompue par le firmware\r\n\r\nRebooting...\r\n");
    rebootAfterPanic();
}

void Machine::rebootAfterPanic(rom::ResetReason reason)
{
    const int64_t now = vclock->now();
    const int64_t lived = now - shm->bootVirtual.load(std::memory_order_acquire);
    crashStreak = lived < kShortLifeNs ? crashStreak + 1 : 1;
    const int shift = std::clamp(crashStreak - kQuickReboots, 0, 5);
    pendingReason = reason;
    rebootAt = now + std::min(kPanicRebootNs << shift, kSlowestRebootNs);
}

void Machine::setOutputCallback(OutputCallback callback, void *context)
{
    std::lock_guard<std::mutex> lock(outputMutex);
    outputCallback = callback;
    outputContext = context;
}

int Machine::openOutput()
{
    closeOutput();
    std::lock_guard<std::mutex> lock(outputMutex);
    if (!outputCallback)
        return -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    outputFd = ends[0];
    outputBytes = 0;
    return moveAbove(ends[1]);
}

void Machine::drainOutput()
{
    std::lock_guard<std::mutex> lock(outputMutex);
    char chunk[16384];
    // A bounded share per call: the caller has events to deliver too.
    for (int round = 0; outputFd >= 0 && round < 16; ++round) {
        const ssize_t n = read(outputFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            close(outputFd);
            outputFd = -1;
        }
        if (n <= 0)
            break;
        const int64_t passed = std::min<int64_t>(n, std::max<int64_t>(kOutputLimit - outputBytes, 0));
        if (outputCallback && passed > 0)
            outputCallback(chunk, int32_t(passed), outputContext);
        if (outputCallback && passed < n && outputBytes <= kOutputLimit) {
            const char cut[] = "\n[sortie du firmware tronquee a 1 Mio]\n";
            outputCallback(cut, int32_t(sizeof cut - 1), outputContext);
        }
        outputBytes += n;
    }
}

void Machine::closeOutput()
{
    drainOutput();
    std::lock_guard<std::mutex> lock(outputMutex);
    if (outputFd >= 0)
        close(outputFd);
    outputFd = -1;
}

} // namespace hb
