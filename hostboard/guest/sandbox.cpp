// SPDX-License-Identifier: GPL-3.0-or-later
#include "sandbox.h"

#include "guestlink.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace hb::guest {

namespace {

pid_t self = 0;

// Async-signal-safe: records the call, then dies of the SIGSYS the handler was reset to.
void onForbiddenCall(int, siginfo_t *info, void *)
{
    block().forbiddenCall.store(info->si_syscall + 1, std::memory_order_seq_cst);
    kill(self, SIGSYS);
}

// Calls every firmware may make, with why.
const int kAllowed[] = {
    // Serial, stdout and stderr (a pipe the board reads), the flash image's descriptor.
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(readv),
    SCMP_SYS(writev),
    SCMP_SYS(pread64),
    SCMP_SYS(pwrite64),
    SCMP_SYS(lseek),
    SCMP_SYS(fstat),
    SCMP_SYS(close),
    SCMP_SYS(fsync),
    SCMP_SYS(fdatasync),
    // The heap and the tasks' stacks.
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mprotect),
    SCMP_SYS(mremap),
    SCMP_SYS(madvise),
    // Waiting on the shared block, sleeping, reading the clocks.
    SCMP_SYS(futex),
    SCMP_SYS(sched_yield),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    SCMP_SYS(restart_syscall),
    // The interval timer that finds a core spinning on a jump to itself.
    SCMP_SYS(setitimer),
    // esp_random().
    SCMP_SYS(getrandom),
    // Signal handling within the process: abort(), task switches (swapcontext), a debugger.
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    // Threads a firmware may start itself (new processes are refused below).
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(sched_getaffinity),
    // The end of the firmware.
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

bool addRules(scmp_filter_ctx ctx)
{
    for (const int call : kAllowed) {
        if (seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) != 0)
            return false;
    }
    // Signals to itself only (abort, raise): never to the board or another process.
    const auto own = scmp_datum_t(self);
    // Threads share the process; a clone without CLONE_THREAD would be a new process.
    // clone3 passes its flags in memory a filter cannot read: the C library falls back to clone.
    // stdio asks whether stdout is a terminal; fstatat only on a descriptor.
    return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, own)) == 0
        && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, own)) == 0
        && seccomp_rule_add(
               ctx, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
               SCMP_A0(SCMP_CMP_MASKED_EQ, scmp_datum_t(CLONE_THREAD), scmp_datum_t(CLONE_THREAD)))
        == 0
        && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0
        && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                            SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(TCGETS)))
        == 0
        && seccomp_rule_add(
               ctx, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
               SCMP_A3(SCMP_CMP_MASKED_EQ, scmp_datum_t(AT_EMPTY_PATH), scmp_datum_t(AT_EMPTY_PATH)))
        == 0;
}

} // namespace

bool enterSandbox()
{
    self = getpid();
    struct sigaction action
    {
    };
    action.sa_sigaction = onForbiddenCall;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_TRAP);
    if (!ctx) {
        errno = ENOMEM;
        return false;
    }
    int rc = addRules(ctx) ? 0 : -EINVAL;
    if (rc == 0)
        rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0)
        errno = -rc;
    return rc == 0;
}

} // namespace hb::guest
