// SPDX-License-Identifier: LGPL-2.1-or-later
// The firmware's entry point, before the C library's own start: the first code of the
// process, ahead of any constructor or resolver of the sketch. It takes the start record
// the emulator library wrote on descriptor 5 (see startrecord.h), installs the handler
// that names a refused system call, lowers the task limit inside the box and loads the
// library's system call filter, then jumps to the C library's _start.
//
// No C library here (nothing is set up yet, not even the thread pointer): raw system
// calls only, no stack protector (see CMakeLists.txt). The runtime is linked whole
// (--whole-archive), so a sketch that defines one of these symbols does not link.

#include "sharedstate.h"
#include "startrecord.h"

#include <asm/unistd.h>
#include <cstddef>
#include <cstdint>
#include <linux/filter.h>
#include <signal.h>

namespace {

using hb::start::Record;

#if defined(__x86_64__)
long sys(long n, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    long r;
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    asm volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8) : "rcx", "r11", "memory");
    return r;
}
#elif defined(__i386__)
long sys(long n, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    long r;
    asm volatile("int $0x80" : "=a"(r) : "a"(n), "b"(a), "c"(b), "d"(c), "S"(d), "D"(e) : "memory");
    return r;
}
#else
#error "host firmwares start on x86 only"
#endif

// The kernel's sigaction (rt_sigaction), the same on both x86 conventions.
struct KernelAction {
    void (*handler)(int, siginfo_t *, void *);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

constexpr unsigned long kRestorer = 0x04000000; // SA_RESTORER
constexpr int kMaxInstructions = 4096;
alignas(8) unsigned char recordBytes[sizeof(Record) + kMaxInstructions * sizeof(sock_filter)];

[[noreturn]] void refuse(const char *text, long size)
{
    sys(__NR_write, 2, long(text), size);
    for (;;)
        sys(__NR_exit_group, 2);
}

// Not a system call of either convention: the filters refuse it, whatever they allow.
constexpr long kNoSuchCall = 1023;

} // namespace

extern "C" {

void velorin_restore_rt();

// Records the refused call in the shared block (descriptor 3) and ends the process with
// SIGSYS: the handler was reset as it ran, and the filter refuses kNoSuchCall.
__attribute__((used)) void velorin_on_forbidden(int, siginfo_t *info, void *)
{
    const int32_t call = info->si_syscall + 1;
    const uint32_t arch = info->si_arch;
    constexpr long callAt = offsetof(hb::shared::Block, forbiddenCall);
    constexpr long archAt = offsetof(hb::shared::Block, forbiddenArch);
#if defined(__x86_64__)
    sys(__NR_pwrite64, hb::start::kSharedFd, long(&arch), sizeof arch, archAt);
    sys(__NR_pwrite64, hb::start::kSharedFd, long(&call), sizeof call, callAt);
#else
    sys(__NR_pwrite64, hb::start::kSharedFd, long(&arch), sizeof arch, archAt, 0);
    sys(__NR_pwrite64, hb::start::kSharedFd, long(&call), sizeof call, callAt, 0);
#endif
    for (;;)
        sys(kNoSuchCall);
}

__attribute__((used)) void velorin_start_guard()
{
    long got = 0;
    while (got < long(sizeof recordBytes)) {
        const long n = sys(__NR_read, hb::start::kRecordFd, long(recordBytes + got), long(sizeof recordBytes) - got);
        if (n == -4) // EINTR
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    sys(__NR_close, hb::start::kRecordFd);
    const auto *record = reinterpret_cast<const Record *>(recordBytes);
    static const char noRecord[] = "Ce programme est un firmware pour le simulateur Velorin : "
                                   "ouvrez firmware.bin depuis le simulateur.\n";
    if (got < long(sizeof(Record)) || record->magic != hb::start::kMagic || record->count == 0
        || record->count > uint32_t(kMaxInstructions)
        || got != long(sizeof(Record) + record->count * sizeof(sock_filter)))
        refuse(noRecord, sizeof noRecord - 1);

    static const char failed[] = "velorin-guest: isolement du firmware impossible\n";
    KernelAction action {};
    action.handler = velorin_on_forbidden;
    action.flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | kRestorer;
    action.restorer = velorin_restore_rt;
    if (sys(__NR_rt_sigaction, SIGSYS, long(&action), 0, sizeof action.mask) != 0)
        refuse(failed, sizeof failed - 1);
    if (record->taskLimit > 0) {
        // Counted per user namespace: only the box's own tasks.
        const uint64_t limit[2] = { record->taskLimit, record->taskLimit };
        if (sys(__NR_prlimit64, 0, 6 /* RLIMIT_NPROC */, long(limit), 0) != 0)
            refuse(failed, sizeof failed - 1);
    }
    sock_fprog program {};
    program.len = static_cast<unsigned short>(record->count);
    program.filter = reinterpret_cast<sock_filter *>(recordBytes + sizeof(Record));
    if (sys(__NR_prctl, 38 /* PR_SET_NO_NEW_PRIVS */, 1, 0, 0, 0) != 0
        || sys(__NR_prctl, 22 /* PR_SET_SECCOMP */, 2 /* SECCOMP_MODE_FILTER */, long(&program)) != 0)
        refuse(failed, sizeof failed - 1);
}

} // extern "C"

// The process starts here: the stack as the kernel left it goes to _start untouched.
#if defined(__x86_64__)
asm(".text\n"
    ".globl velorin_entry\n"
    ".type velorin_entry, @function\n"
    "velorin_entry:\n"
    "    mov %rsp, %rbx\n"
    "    mov %rdx, %r12\n"
    "    and $-16, %rsp\n"
    "    call velorin_start_guard\n"
    "    mov %rbx, %rsp\n"
    "    mov %r12, %rdx\n"
    "    xor %ebp, %ebp\n"
    "    jmp _start\n"
    ".globl velorin_restore_rt\n"
    ".type velorin_restore_rt, @function\n"
    "velorin_restore_rt:\n"
    "    mov $15, %rax\n"
    "    syscall\n");
#else
asm(".text\n"
    ".globl velorin_entry\n"
    ".type velorin_entry, @function\n"
    "velorin_entry:\n"
    "    mov %esp, %ebx\n"
    "    mov %edx, %esi\n"
    "    and $-16, %esp\n"
    "    call velorin_start_guard\n"
    "    mov %ebx, %esp\n"
    "    mov %esi, %edx\n"
    "    xor %ebp, %ebp\n"
    "    jmp _start\n"
    ".globl velorin_restore_rt\n"
    ".type velorin_restore_rt, @function\n"
    "velorin_restore_rt:\n"
    "    mov $173, %eax\n"
    "    int $0x80\n");
#endif
