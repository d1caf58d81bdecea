// SPDX-License-Identifier: GPL-3.0-or-later
#include "guestfilter.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace hb::filter {

namespace {

// Who a rule is for.
enum Need : unsigned {
    Firmware = 1,   // the firmware, in either stage
    EntryPoint = 2, // the firmware's entry point, before it loads the second filter (launcher stage)
    Launcher = 4,   // the box's launcher after it installed its filter (x86_64, launcher stage)
};

// Every call a filter allows, and why. A name the convention lacks is skipped for it.
struct Allowed {
    int call;
    unsigned need;
};

const Allowed kAllowed[] = {
    // Serial, stdout and stderr (a pipe the board reads), the flash image's descriptor.
    { SCMP_SYS(read), Firmware | EntryPoint },
    { SCMP_SYS(write), Firmware | Launcher },
    { SCMP_SYS(readv), Firmware },
    { SCMP_SYS(writev), Firmware },
    { SCMP_SYS(pread64), Firmware },
    { SCMP_SYS(pwrite64), Firmware },
    { SCMP_SYS(lseek), Firmware },
    { SCMP_SYS(_llseek), Firmware },
    // Status of a descriptor only (the C library's fstat uses newfstatat or statx with a
    // path: refused below, they answer ENOSYS).
    { SCMP_SYS(fstat), Firmware },
    { SCMP_SYS(fstat64), Firmware },
    { SCMP_SYS(close), Firmware | EntryPoint | Launcher },
    { SCMP_SYS(fsync), Firmware },
    { SCMP_SYS(fdatasync), Firmware },
    // The heap and the tasks' stacks.
    { SCMP_SYS(brk), Firmware },
    { SCMP_SYS(mmap), Firmware },
    { SCMP_SYS(mmap2), Firmware },
    { SCMP_SYS(munmap), Firmware },
    { SCMP_SYS(mprotect), Firmware },
    { SCMP_SYS(mremap), Firmware },
    { SCMP_SYS(madvise), Firmware },
    // Waiting on the shared block, sleeping, reading the clocks (and their 64-bit time
    // forms, which a 32-bit C library tries first).
    { SCMP_SYS(futex), Firmware },
    { SCMP_SYS(futex_time64), Firmware },
    { SCMP_SYS(sched_yield), Firmware },
    { SCMP_SYS(nanosleep), Firmware },
    { SCMP_SYS(clock_nanosleep), Firmware },
    { SCMP_SYS(clock_nanosleep_time64), Firmware },
    { SCMP_SYS(clock_gettime), Firmware },
    { SCMP_SYS(clock_gettime64), Firmware },
    { SCMP_SYS(clock_getres), Firmware },
    { SCMP_SYS(clock_getres_time64), Firmware },
    { SCMP_SYS(gettimeofday), Firmware },
    { SCMP_SYS(time), Firmware },
    { SCMP_SYS(restart_syscall), Firmware },
    // The interval timer that finds a core spinning on a jump to itself.
    { SCMP_SYS(setitimer), Firmware },
    // esp_random().
    { SCMP_SYS(getrandom), Firmware },
    // Signals within the process: abort(), task switches (swapcontext), a debugger. Handlers
    // for SIGSYS are refused below.
    { SCMP_SYS(rt_sigprocmask), Firmware },
    { SCMP_SYS(sigprocmask), Firmware },
    { SCMP_SYS(rt_sigreturn), Firmware },
    { SCMP_SYS(sigreturn), Firmware },
    { SCMP_SYS(sigaltstack), Firmware },
    { SCMP_SYS(getpid), Firmware },
    { SCMP_SYS(gettid), Firmware },
    { SCMP_SYS(getppid), Firmware },
    // The C library's start in a static executable: the thread pointer, the stack's limit, the
    // kernel's version (the box's UTS namespace has a name of its own).
    { SCMP_SYS(uname), Firmware },
    { SCMP_SYS(arch_prctl), Firmware },
    { SCMP_SYS(set_thread_area), Firmware },
    { SCMP_SYS(set_tid_address), Firmware },
    { SCMP_SYS(ugetrlimit), Firmware },
    { SCMP_SYS(getrlimit), Firmware },
    // Threads a firmware may start itself (new processes are refused below).
    { SCMP_SYS(set_robust_list), Firmware },
    { SCMP_SYS(rseq), Firmware },
    { SCMP_SYS(sched_getaffinity), Firmware },
    // The end of the firmware.
    { SCMP_SYS(exit), Firmware | Launcher },
    { SCMP_SYS(exit_group), Firmware | EntryPoint | Launcher },
    // The entry point: its SIGSYS handler, the task limit, the second filter.
    { SCMP_SYS(rt_sigaction), EntryPoint },
    { SCMP_SYS(prlimit64), EntryPoint },
    { SCMP_SYS(prctl), EntryPoint | Launcher },
    // The launcher, once its filter is in: it drops its ambient capabilities (prctl above), runs
    // the firmware, and its init in the PID namespace waits for it.
    { SCMP_SYS(execve), Launcher },
    { SCMP_SYS(wait4), Launcher },
    { SCMP_SYS(waitid), Launcher },
};

// `firmwareArch`: the rules of the firmware's convention (else those of x86_64 for a 32-bit
// firmware: the launcher's only).
bool isAllowed(unsigned need, Stage stage, bool firmwareArch)
{
    if (stage == Stage::Firmware)
        return firmwareArch && (need & Firmware) != 0;
    return (need & Launcher) != 0 || (firmwareArch && (need & (Firmware | EntryPoint)) != 0);
}

// The rules of one convention; `firmwareArch`: the firmware runs with it.
bool addRules(scmp_filter_ctx ctx, const Request &r, bool firmwareArch)
{
    for (const Allowed &a : kAllowed) {
        // A name the convention lacks (mmap2 on x86_64, arch_prctl on x86) is no rule.
        if (isAllowed(a.need, r.stage, firmwareArch))
            seccomp_rule_add(ctx, SCMP_ACT_ALLOW, a.call, 0);
    }
    if (!firmwareArch)
        return true;
    const auto sigsys = scmp_datum_t(SIGSYS);
    bool ok = true;
    // Handlers for any signal but SIGSYS: a firmware cannot survive a refused call. The entry
    // point installs the SIGSYS handler under the launcher's filter only.
    if (r.stage == Stage::Firmware) {
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 1, SCMP_A0(SCMP_CMP_NE, sigsys)) == 0;
        seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(sigaction), 1, SCMP_A0(SCMP_CMP_NE, sigsys));
    }
    // Signals to itself (abort, raise): its own number only (0: any, see Request).
    for (const int call : { SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(tkill) }) {
        const int rc = r.self > 0 && call != SCMP_SYS(tkill)
            ? seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(r.self)))
            : r.self > 0 ? 0 : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
        ok = ok && rc == 0;
    }
    // Threads share the process; a clone without CLONE_THREAD would be a new process.
    // clone3 passes its flags in memory a filter cannot read: the C library falls back to clone.
    ok = ok
        && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, scmp_datum_t(CLONE_THREAD), scmp_datum_t(CLONE_THREAD)))
            == 0
        && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // The C library's start reads its stack's limit; nothing may change a limit.
    ok = ok
        && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                            SCMP_A2(SCMP_CMP_EQ, 0))
            == 0;
    // A descriptor's flags (the C library's stdio and fdopen).
    for (const int call : { SCMP_SYS(fcntl), SCMP_SYS(fcntl64) }) {
        for (const int command : { F_GETFD, F_SETFD, F_GETFL })
            seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    }
    // stdio asks whether stdout is a terminal.
    ok = ok
        && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(TCGETS))) == 0;
    // Path lookups answer an error rather than end the firmware: the C library's fstat() is
    // one, and its static start reads the link /proc/self/exe.
    for (const int call : { SCMP_SYS(newfstatat), SCMP_SYS(fstatat64), SCMP_SYS(statx) })
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), call, 0);
    for (const int call : { SCMP_SYS(readlink), SCMP_SYS(readlinkat) })
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOENT), call, 0);
    return ok;
}

// A filter for one convention alone.
scmp_filter_ctx context(uint32_t arch)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_TRAP);
    if (!ctx)
        return nullptr;
    if (seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0
        || (arch != SCMP_ARCH_NATIVE
            && (seccomp_arch_add(ctx, arch) != 0 || seccomp_arch_remove(ctx, SCMP_ARCH_NATIVE) != 0))) {
        seccomp_release(ctx);
        return nullptr;
    }
    return ctx;
}

std::vector<uint8_t> exportBpf(scmp_filter_ctx ctx)
{
    std::vector<uint8_t> bytes;
    const int fd = memfd_create("velorin-filter", MFD_CLOEXEC);
    if (fd < 0)
        return bytes;
    if (seccomp_export_bpf(ctx, fd) == 0) {
        const off_t size = lseek(fd, 0, SEEK_END);
        bytes.resize(size > 0 ? size_t(size) : 0);
        if (size <= 0 || pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            bytes.clear();
    }
    close(fd);
    return bytes;
}

} // namespace

std::vector<uint8_t> build(const Request &request)
{
    const bool native = request.convention == Convention::X86_64;
    scmp_filter_ctx ctx = context(SCMP_ARCH_NATIVE);
    scmp_filter_ctx x86 = native ? nullptr : context(SCMP_ARCH_X86);
    std::vector<uint8_t> bytes;
    // The other convention allows nothing of the firmware's: a 32-bit firmware can switch to
    // 64-bit code.
    if (ctx && (native || x86) && addRules(ctx, request, native) && (native || addRules(x86, request, true))
        && (native || seccomp_merge(ctx, x86) == 0)) {
        x86 = nullptr; // merged into ctx
        bytes = exportBpf(ctx);
    }
    if (x86)
        seccomp_release(x86);
    if (ctx)
        seccomp_release(ctx);
    return bytes;
}

std::string callName(int32_t call, uint32_t audit)
{
    std::string name = "#" + std::to_string(call);
    if (call >= 0 && call < 4096) {
        const uint32_t arch = audit == SCMP_ARCH_X86 ? SCMP_ARCH_X86 : SCMP_ARCH_NATIVE;
        if (char *known = seccomp_syscall_resolve_num_arch(arch, call)) {
            name = known;
            std::free(known);
        }
    }
    return name;
}

} // namespace hb::filter
