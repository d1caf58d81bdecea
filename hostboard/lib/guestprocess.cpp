// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include "container.h"
#include "guestbox.h"
#include "guestfilter.h"
#include "startrecord.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace hb {

namespace {

using start::kFlashFd;
using start::kRecordFd;
using start::kSharedFd;
constexpr int kFilterFd = 6;  // the launcher's filter (bwrap --seccomp)
constexpr int kProgramFd = 7; // the firmware's executable, copied into the box (bwrap --ro-bind-data)
constexpr int kLastFd = kProgramFd;

// Address space a host firmware may use for its data (heap, globals, task stacks):
// 64 MiB, about 120 times the ESP32's 520 KiB of RAM, ample for the C++ runtime and any
// sketch written for the board, yet a runaway allocation fails inside the firmware (a
// null malloc, a std::bad_alloc ending in abort) as it would on the board.
constexpr rlim_t kGuestDataLimit = rlim_t(64) << 20;
// The main stack (the loop task's): recursion beyond ends in a crash.
constexpr rlim_t kGuestStackLimit = rlim_t(8) << 20;
// All the address space: the data and the stack plus what the runtime maps (the program,
// the shared block: a few MiB), so that no kind of mapping (a shared one included) escapes
// the data limit.
constexpr rlim_t kGuestAddressLimit = kGuestDataLimit + kGuestStackLimit + (rlim_t(48) << 20);
// Files the firmware writes (the flash image only) never grow beyond the largest flash.
constexpr rlim_t kGuestFileLimit = rlim_t(16) << 20;

struct GuestFds
{
    int shared; // the shared block
    int flash; // the flash image, or -1
    int output; // where standard output and error go, or -1 to keep ours
    int debug = -1; // a socket where a debugger connects: its connection becomes stdin and stdout (gdbserver's protocol)
    int record = -1; // the firmware's end of the start record's socket
    int filter = -1; // the launcher's filter, boxed only
    int program = -1; // the firmware's executable, boxed only
    bool boxed = false; // started by the box's launcher: not as root, on one CPU
    int cpu = -1;
};

// dup2 onto `to` (a descriptor above kLastFd, see moveAbove), or nothing when absent.
bool place(int from, int to)
{
    return from < 0 || dup2(from, to) >= 0;
}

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
        || (fds.shared == kSharedFd ? fcntl(kSharedFd, F_SETFD, 0) : dup2(fds.shared, kSharedFd)) < 0
        || !place(fds.flash, kFlashFd) || !place(fds.record, kRecordFd) || !place(fds.filter, kFilterFd)
        || !place(fds.program, kProgramFd))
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
    if ((report > kLastFd + 1 && close_range(kLastFd + 1, unsigned(report) - 1, 0) != 0)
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
    // It dies with us; its sleeps are precise.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || prctl(PR_SET_TIMERSLACK, 1UL) != 0)
        return errno;
    if (fds.boxed) {
        // Its threads on one CPU.
        if (fds.cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(fds.cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                return errno;
        }
        if (getuid() == 0
            && (setgroups(0, nullptr) != 0 || setgid(box::kUnprivileged) != 0 || setuid(box::kUnprivileged) != 0))
            return errno;
    }
    return 0;
}

// posix_spawn with the guest's settings and limits, which posix_spawn cannot set: the
// child sets everything itself between fork and exec. Returns 0 or an errno value.
int spawnLimited(pid_t &pid, const char *path, char *const args[], char *const env[], const GuestFds &fds)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // Keep the report pipe clear of the descriptors the child sets up.
    for (int &fd : report) {
        if (fd <= kLastFd) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLastFd + 1);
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
            execve(path, args, env);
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
    if (fd < 0 || fd > kLastFd)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLastFd + 1);
    close(fd);
    return moved;
}

// A memory file holding `bytes` (close-on-exec, above the child's descriptors), or -1.
int memoryFile(const char *name, const void *bytes, size_t size)
{
    const int fd = moveAbove(memfd_create(name, MFD_CLOEXEC));
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, static_cast<const uint8_t *>(bytes) + done, size - done, off_t(done));
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += size_t(n);
    }
    return fd;
}

// What the sandbox refused, named as the kernel knows it.
std::string forbiddenCallReport(int32_t call, uint32_t arch)
{
    return "\r\nVelorin: appel systeme interdit au firmware: " + filter::callName(call, arch) + "\r\n";
}

// The caller's environment a firmware keeps: the search path and the locale, nothing else.
std::vector<std::string> firmwareEnvironment()
{
    std::vector<std::string> kept;
    for (char **e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PATH=", 0) == 0 || entry.rfind("LANG=", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0
            || entry.rfind("LC_", 0) == 0)
            kept.push_back(entry);
    }
    return kept;
}

// The start record (startrecord.h): the firmware's own filter and its task limit.
std::vector<uint8_t> startRecord(filter::Convention convention, pid_t self, unsigned taskLimit)
{
    const std::vector<uint8_t> program = filter::build({ convention, filter::Stage::Firmware, self });
    if (program.empty())
        return program;
    const start::Record head { start::kMagic, taskLimit, uint32_t(program.size() / 8) };
    std::vector<uint8_t> record(sizeof head);
    std::memcpy(record.data(), &head, sizeof head);
    record.insert(record.end(), program.begin(), program.end());
    return record;
}

// Writes the start record into the socket the firmware reads it from, then closes it.
bool sendRecord(int fd, const std::vector<uint8_t> &record)
{
    size_t done = 0;
    while (done < record.size()) {
        // A socket: a firmware that died already gives EPIPE, never SIGPIPE.
        const ssize_t n = send(fd, record.data() + done, record.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return !record.empty() && done == record.size();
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

// The argument vector of a boxed firmware (or of gdbserver running it in the box). No
// --new-session: the box has no terminal to reach (no /dev/tty, ioctl TCGETS only) and is
// already a process group of its own, while a session of its own is a scheduling group of its
// own (autogroup): on a loaded machine each hand-off to the firmware then waits for the
// scheduler, the line follower ran 4 times slower.
std::vector<std::string> boxArguments(const std::vector<std::string> &environment, const std::string &debugServer,
                                      const std::vector<std::string> &firmwareArgs)
{
    std::vector<std::string> a { box::launcher(), "--unshare-all", "--die-with-parent",
                                 "--clearenv" };
    for (const std::string &entry : environment) {
        const size_t eq = entry.find('=');
        a.insert(a.end(), { "--setenv", entry.substr(0, eq), entry.substr(eq + 1) });
    }
    if (debugServer.empty()) {
        a.insert(a.end(), { "--dev-bind", "/dev/null", "/dev/null", "--seccomp", std::to_string(kFilterFd) });
    } else {
        // gdbserver needs its libraries and /proc; the firmware filters its own calls.
        a.insert(a.end(), { "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64",
                            "/lib64", "--symlink", "usr/bin", "/bin", "--dev", "/dev", "--proc", "/proc" });
    }
    a.insert(a.end(), { "--perms", "0555", "--ro-bind-data", std::to_string(kProgramFd), "/firmware", "--" });
    if (!debugServer.empty())
        a.insert(a.end(), { debugServer, "--once", "--no-startup-with-shell", "-" });
    a.push_back("/firmware");
    a.insert(a.end(), firmwareArgs.begin(), firmwareArgs.end());
    return a;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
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

bool Machine::extractFirmware(const std::vector<uint8_t> &executable, std::string &folder)
{
    // A private folder: nobody else can place or swap the program we run.
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::vector<char> dir(base.begin(), base.end());
    const char suffix[] = "/velorin-guest-XXXXXX";
    dir.insert(dir.end(), suffix, suffix + sizeof suffix);
    if (!mkdtemp(dir.data()))
        return false;
    folder = dir.data();
    const std::string path = folder + "/firmware";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    size_t done = 0;
    while (fd >= 0 && done < executable.size()) {
        const ssize_t n = write(fd, executable.data() + done, executable.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const int e = errno;
    if (fd >= 0)
        close(fd);
    if (fd < 0 || done < executable.size()) {
        unlink(path.c_str());
        rmdir(folder.c_str());
        errno = e;
        return false;
    }
    return true;
}

bool Machine::spawnGuest(const std::vector<uint8_t> &executable)
{
    auto fail = [this](const char *what, int error) {
        print(std::string("E (40) boot: ") + what + ": " + std::strerror(error) + "\r\n");
        return false;
    };
    if (shmFd < 0)
        return fail("shared memory unavailable", ENOSYS);
    const bool debugging = debugPort > 0;
    const bool boxed = box::available();
    const auto convention = container::executableArchitecture(executable.data(), executable.size())
            == container::Architecture::X86
        ? filter::Convention::X86
        : filter::Convention::X86_64;

    // Boxed, the firmware is copied into the box from a memory file; otherwise it runs from
    // a private folder, removed once started (under the debugger at the next boot).
    std::string folder;
    int programFd = -1;
    int filterFd = -1;
    if (boxed) {
        // Under the debugger gdbserver runs in the box unfiltered: no launcher's filter.
        programFd = memoryFile("velorin-firmware", executable.data(), executable.size());
        const std::vector<uint8_t> launcherFilter
            = debugging ? std::vector<uint8_t>() : filter::build({ convention, filter::Stage::Launcher, 0 });
        if (!launcherFilter.empty())
            filterFd = memoryFile("velorin-filter", launcherFilter.data(), launcherFilter.size());
        if (programFd < 0 || (!debugging && filterFd < 0)) {
            const int e = !debugging && launcherFilter.empty() ? EINVAL : errno;
            close(programFd);
            close(filterFd);
            return fail("cannot prepare the box", e);
        }
    } else if (!extractFirmware(executable, folder)) {
        return fail("cannot extract the firmware", errno);
    }
    auto removeAll = [&] {
        if (!folder.empty()) {
            unlink((folder + "/firmware").c_str());
            rmdir(folder.c_str());
        }
    };

    const int flashFd = moveAbove(open(drivePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    const int outputEnd = openOutput();
    int recordEnds[2] = { -1, -1 };
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, recordEnds) == 0) {
        recordEnds[0] = moveAbove(recordEnds[0]);
        recordEnds[1] = moveAbove(recordEnds[1]);
    }
    // Under the debugger: the child waits for the first connection to the port on the loopback
    // (gdbserver itself would listen on every interface), which becomes gdbserver's stdin and
    // stdout; gdbserver starts the firmware stopped, and is then its parent. The firmware's own
    // standard output goes to its standard error.
    const int debugFd = debugging ? moveAbove(listenOnLoopback(debugPort)) : -1;
    auto closeAll = [&] {
        for (int fd : { flashFd, outputEnd, debugFd, recordEnds[0], recordEnds[1], programFd, filterFd }) {
            if (fd >= 0)
                close(fd);
        }
    };
    if (recordEnds[0] < 0 || recordEnds[1] < 0 || (debugging && debugFd < 0)) {
        const int e = errno;
        closeAll();
        removeAll();
        return fail(debugging && debugFd < 0 ? "cannot listen for the debugger" : "cannot start the host firmware", e);
    }

    const std::string program = boxed ? "/firmware" : folder + "/firmware";
    // In the box the firmware's parent is the box's init (1); gdbserver's pid is not known.
    std::vector<std::string> firmwareArgs { "--hostboard-fd=" + std::to_string(kSharedFd),
                                            "--hostboard-parent=" + std::to_string(boxed ? 1 : getpid()),
                                            "--hostboard-flash=" + std::to_string(flashFd >= 0 ? kFlashFd : -1) };
    if (debugging)
        firmwareArgs.push_back("--hostboard-debugged");
    std::vector<std::string> environment = firmwareEnvironment();
    std::vector<std::string> args;
    if (boxed) {
        args = boxArguments(environment, debugging ? debugServer : std::string(), firmwareArgs);
        environment.clear(); // the launcher's own: none
    } else if (debugging) {
        args = { debugServer, "--once", "-", program };
        args.insert(args.end(), firmwareArgs.begin(), firmwareArgs.end());
    } else {
        args = { "velorin-guest" };
        args.insert(args.end(), firmwareArgs.begin(), firmwareArgs.end());
    }
    std::vector<char *> argv = pointers(args);
    std::vector<char *> envp = pointers(environment);
    const std::string &path = boxed ? box::launcher() : debugging ? debugServer : program;
    GuestFds fds { shmFd, flashFd, outputEnd, debugFd, recordEnds[1], filterFd, programFd, boxed,
                   boxed ? box::chosenCpu() : -1 };

    int rc;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        pid_t pid = -1;
        // Another thread forking while our file was open for writing gives ETXTBSY for a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            rc = spawnLimited(pid, path.c_str(), argv.data(), envp.data(), fds);
            if (rc != ETXTBSY)
                break;
            usleep(1000);
        }
        if (rc == 0) {
            guest = pid;
            guestBoxed = boxed;
            // Signals to itself only: in the box it is the first child of the box's init (2).
            // gdbserver's child has a number we do not know: under the debugger, any (in the
            // box: gdbserver or itself).
            const pid_t self = debugging ? 0 : boxed ? 2 : pid;
            const unsigned tasks = boxed ? box::kTaskLimit : 0;
            if (!sendRecord(recordEnds[0], startRecord(convention, self, tasks))) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
                guest = -1;
                rc = EPROTO;
            } else if (isPaused) {
                box::signalTree(pid, SIGSTOP);
            }
            recordEnds[0] = -1; // closed by sendRecord
        }
    }
    closeAll();
    // The running program no longer needs its file; gdbserver starts it later and the
    // debugger may read it: then it goes with the next boot.
    removeDebuggedFirmware();
    if (debugging && rc == 0 && !folder.empty())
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
    // The box's launcher ends with 128 + the signal that ended the firmware.
    if (guestBoxed && WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) < 128 + 65)
        status = WEXITSTATUS(status) - 128;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        print(forbiddenCallReport(shm->forbiddenCall.load(std::memory_order_acquire) - 1,
                                  shm->forbiddenArch.load(std::memory_order_acquire)));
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
