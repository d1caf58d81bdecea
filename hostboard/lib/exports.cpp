// SPDX-License-Identifier: GPL-3.0-or-later
// The C entry points the simulator binds by name. Test builds drop some of them
// (HB_NO_FLASH_DUMP, HB_OLD_LOCK, HB_MINIMAL, HB_NO_CLOCK) or ignore shutdown
// requests (HB_DEAF) to exercise the simulator's fallbacks; HB_RECORD_ARGV records
// the argument vector.

#include "guestbox.h"
#include "machine.h"

#include <cstdint>
#ifdef HB_RECORD_ARGV
#include <cstdio>
#include <cstdlib>
#endif

#define HB_EXPORT extern "C" __attribute__((visibility("default")))

using hb::Machine;

HB_EXPORT void qemu_picsimlab_register_callbacks(void *callbacks)
{
    Machine::instance().registerCallbacks(static_cast<const hb::PicsimlabCallbacks *>(callbacks));
}

HB_EXPORT void qemu_picsimlab_set_pin(int32_t pin, uint8_t value)
{
    Machine::instance().setPin(pin, value != 0);
}

HB_EXPORT void qemu_picsimlab_set_apin_mv(int32_t channel, int32_t millivolts)
{
    Machine::instance().setAnalogMv(channel, millivolts);
}

HB_EXPORT void qemu_picsimlab_uart_receive(int32_t uart, const uint8_t *data, int32_t size)
{
    Machine::instance().uartReceive(uart, data, size);
}

HB_EXPORT void *qemu_picsimlab_get_internals(int32_t index)
{
    return Machine::instance().internals(index);
}

#ifndef HB_NO_FLASH_DUMP
// The flash is the drive file itself, which the machine never writes: nothing to dump.
HB_EXPORT void qemu_picsimlab_flash_dump(void) {}
#endif

HB_EXPORT void qemu_init(int32_t argc, char **argv)
{
#ifdef HB_RECORD_ARGV
    // Test build: the argument vector, one argument per line, into $HB_ARGV_FILE.
    if (const char *path = std::getenv("HB_ARGV_FILE")) {
        if (FILE *f = std::fopen(path, "w")) {
            for (int32_t i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
#endif
    Machine::instance().init(argc, argv);
}

HB_EXPORT int qemu_main_loop(void)
{
    return Machine::instance().mainLoop();
}

HB_EXPORT void qemu_cleanup(void)
{
    Machine::instance().cleanup();
}

#ifndef HB_MINIMAL
HB_EXPORT void qemu_system_reset_request(int32_t cause)
{
    // A reset the host asks for (power coming back) is a power-on reset; a guest reset is
    // the reset line.
    constexpr int32_t kHostSystemReset = 3;
    Machine::instance().requestReset(cause == kHostSystemReset ? hb::rom::ResetReason::PowerOn
                                                               : hb::rom::ResetReason::External);
}

HB_EXPORT void qemu_system_shutdown_request(int32_t /*cause*/)
{
#ifndef HB_DEAF
    Machine::instance().requestShutdown();
#endif
}

#ifdef HB_OLD_LOCK
HB_EXPORT void qemu_mutex_lock_iothread(const char * /*file*/, int32_t /*line*/)
{
    Machine::instance().bigLock();
}

HB_EXPORT void qemu_mutex_unlock_iothread(void)
{
    Machine::instance().bigUnlock();
}

// Exported alone, without its unlock, as some builds do.
HB_EXPORT void bql_lock_impl(const char * /*file*/, int32_t /*line*/)
{
    Machine::instance().bigLock();
}
#else
HB_EXPORT void bql_lock_impl(const char * /*file*/, int32_t /*line*/)
{
    Machine::instance().bigLock();
}

HB_EXPORT void bql_unlock(void)
{
    Machine::instance().bigUnlock();
}
#endif

HB_EXPORT void vm_start(void)
{
    Machine::instance().resume();
}

HB_EXPORT void qemu_system_vmstop_request_prepare(void) {}

HB_EXPORT void qemu_system_vmstop_request(int32_t /*state*/)
{
    Machine::instance().pause();
}
#endif

#ifndef HB_MINIMAL
// Simulated time: the caller grants the guest time up to a horizon and waits for it.
HB_EXPORT int velorin_sim_enable(void)
{
    return Machine::instance().enableSimulation() ? 1 : 0;
}

HB_EXPORT int velorin_sim_run_until(int64_t horizonNs, int32_t wallTimeoutMs)
{
    return Machine::instance().runUntil(horizonNs, wallTimeoutMs);
}

HB_EXPORT int64_t velorin_sim_now(void)
{
    return Machine::instance().simulatedNow();
}

// When the firmware last called loop() (or setup()), and its longest round: -1 when unknown.
HB_EXPORT int64_t velorin_sim_loop_called(int64_t *longestRoundNs)
{
    return Machine::instance().loopCalled(longestRoundNs);
}

// Optional: the longest wall time one velorin_sim_run_until call waits [ms] before it returns 3
// (not there yet: ask again), the guard still counting from the grant; 0 for no limit.
HB_EXPORT void velorin_sim_wait_slice(int32_t ms)
{
    Machine::instance().setWaitSlice(ms);
}

// Optional: 1 when each firmware runs in its box (namespaces, a filter from its first
// instruction), 0 when this machine cannot make one and firmwares run behind the filter
// alone; the caller decides whether that will do.
HB_EXPORT int velorin_box_available(void)
{
    return hb::box::available() ? 1 : 0;
}

// The firmware's standard output and error as a channel of their own, from the next boot.
HB_EXPORT void velorin_firmware_output(void (*callback)(const char *, int32_t, void *), void *context)
{
    Machine::instance().setOutputCallback(callback, context);
}
#endif

#ifndef HB_NO_CLOCK
HB_EXPORT int64_t qemu_clock_get_ns(int type)
{
    return Machine::instance().clockNs(type);
}

HB_EXPORT bool qemu_clock_has_timers(int type)
{
    return Machine::instance().hasTimers(type);
}

HB_EXPORT int64_t qemu_clock_deadline_ns_all(int type, int /*attrMask*/)
{
    return Machine::instance().deadlineNs(type);
}
#endif
