// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bootrom.h"
#include "sharedstate.h"
#include "virtualclock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

namespace hb {

// The callback record the simulator registers; its layout is fixed by the simulator.
struct PicsimlabCallbacks {
    void (*pinValue)(int32_t pin, int32_t value);
    void (*pinDirection)(int32_t pin, int32_t direction);
    uint8_t (*i2cEvent)(uint8_t bus, uint8_t address, uint16_t event);
    uint8_t (*spiEvent)(uint8_t bus, uint16_t event);
    void (*uartTx)(uint8_t uart, uint8_t byte);
    const int16_t *pinMap;  // [0] = count, [n] = GPIO of emulator pin n
    void (*rmtEvent)(uint8_t channel, uint32_t config0, uint32_t value);
};

// The stand-in board: one per process. The firmware runs in a child process
// (the guest) over the shared block; the thread in mainLoop() delivers the
// guest's events to the callbacks, boots, reboots and reaps the guest.
// Other threads only post requests or touch the shared block.
class Machine {
public:
    static Machine &instance();
    ~Machine();

    void registerCallbacks(const PicsimlabCallbacks *callbacks);
    // Checks the argument vector; false (reported on stderr) leaves the machine unusable.
    bool init(int argc, char **argv);
    int mainLoop();
    void cleanup();

    // reason: what the next boot's banner reports (the reset line, or power coming back).
    void requestReset(rom::ResetReason reason = rom::ResetReason::External);
    void requestShutdown();
    void pause();
    void resume();
    bool paused() const;

    void bigLock();
    void bigUnlock();

    void setPin(int pin, bool level);
    void setAnalogMv(int channel, int millivolts);
    void uartReceive(int uart, const uint8_t *data, int size);
    void *internals(int index);

    // Simulated time (see runUntil); only before init. False once the machine is ready.
    bool enableSimulation();
    // Lets the guest run up to `horizonNs` of simulated time and returns once it got there
    // and its events were delivered: 0, 1 when it did not get there within `wallTimeoutMs`
    // (stopped for good), 2 when it crashed or exited on the way, -1 when not ready; 3 when it
    // is not there yet after a wait slice (see setWaitSlice) or while the debugger (-gdb) holds
    // it: nothing stopped, the events so far delivered; ask again. The guest keeps the time
    // granted, and the wall time it is given counts from the first call that granted it.
    int runUntil(int64_t horizonNs, int32_t wallTimeoutMs);
    // Longest wall time one runUntil call waits for the guest [ms]; 0 (the default) for
    // as long as its timeout. An interactive caller stays responsive with a few ms.
    void setWaitSlice(int32_t ms);
    // Inside a callback in simulated mode: the instant of the event being delivered.
    int64_t simulatedNow();
    // Simulated time: when the running firmware last called loop() (setup() before its first
    // loop()), -1 when unknown, and its longest round of loop() so far; both as the guest
    // says, kept within its boot and now.
    int64_t loopCalled(int64_t *longestRoundNs);

    int64_t clockNs(int type);
    bool hasTimers(int type);
    int64_t deadlineNs(int type);

    shared::Block &block();
    VirtualClock &clock();

    // The firmware's standard output and error, as received (bytes, not lines), on the
    // thread that delivers the events; from the next boot on. Without it they are ours.
    using OutputCallback = void (*)(const char *data, int32_t size, void *context);
    void setOutputCallback(OutputCallback callback, void *context);

private:
    static constexpr int64_t kIdleWaitNs = 5'000'000;      // longest sleep of the main loop
    static constexpr int64_t kPanicRebootNs = 50'000'000;  // virtual delay from a panic report to the reboot
    // A firmware that crashes again and again soon after booting reboots less and less often
    // (the delay doubles after the first few, up to a second of board time): the boot loop
    // still shows, each panic report stays readable, and the simulator does not spend its time
    // starting firmwares.
    static constexpr int64_t kShortLifeNs = 1'000'000'000;
    static constexpr int kQuickReboots = 3;
    static constexpr int64_t kSlowestRebootNs = 1'000'000'000;
    static constexpr uint32_t kBatch = 1024;               // events delivered per hold of the big lock
    // Most of a firmware's standard output passed on per boot; the rest is read and dropped.
    static constexpr int64_t kOutputLimit = 1 << 20;
    // Events a sound guest may send per microsecond of board time granted (a call costs 1 us).
    static constexpr uint64_t kEventsPerUs = 64;

    Machine() = default;
    void ensureBlock();
    void wakeLoop();
    // Delivers up to `limit` events of the ring; false when there were none or the
    // ring's indices are not ones a sound guest writes (then `ringCorrupt` is set).
    bool deliverEvents(uint32_t limit);
    // Delivers until the ring is empty, stopping at the wall deadline (monotonic ns).
    void drainEvents(int64_t wallDeadline = INT64_MAX);
    // Events wait in the ring (by our own read index).
    bool ringPending() const;
    bool guestRunning() const;
    void resetGuestState();
    // Stops a guest that scribbled over the ring; reported as a crash.
    void guestCorrupted();
    // Schedules the reboot after a panic report (see kShortLifeNs).
    void rebootAfterPanic(rom::ResetReason reason = rom::ResetReason::Panic);
    // The guest exited asking to be started again: restart, deep sleep or task watchdog.
    void guestRestarted();
    void enterDeepSleep(const shared::SystemRecord &request);
    // What the next boot tells the firmware of its reset; ends a deep sleep.
    void prepareBootRecord(rom::ResetReason reason);
    // Sleeping: whether a wake-up pin is at its level (and records it as the cause).
    bool wakePinsDue();
    // Sleeping: a pin at its wake-up level ends the sleep now.
    void wakeFromSleepIfDue(int64_t now);
    bool inputHigh(int gpio) const;
    int openOutput();
    void drainOutput();
    void closeOutput();
    void dispatch(const shared::Event &e);
    void print(const std::string &text);
    void boot(rom::ResetReason reason);
    // As the chip at reset: every pin the firmware drove becomes an input again, through the
    // callbacks (level low, then direction input). Before the guest state is cleared.
    void releaseDrivenPins();
    bool spawnGuest(const std::vector<uint8_t> &executable);
    // Writes the firmware into a private folder of its own (folder/firmware); false with errno.
    static bool extractFirmware(const std::vector<uint8_t> &executable, std::string &folder);
    void removeDebuggedFirmware();
    void killGuest();
    void reapKilledGuest();
    void stopGuest();
    void reapGuest();
    int simulatedMainLoop();
    void simulatedBoot(rom::ResetReason reason);
    // Inside runUntil: carries out a reset asked for, then boots when a boot is pending or a
    // reboot is due by `horizonNs`; true when it booted.
    bool bootIfDue(int64_t nowNs, int64_t horizonNs, bool isPausedNow);
    // Grants the guest time up to `horizonNs`: the grant outstanding until it gets there.
    void grant(int64_t horizonNs);
    int waitForGrant(int64_t wallDeadline);
    void stopUnyielding(int64_t horizonNs, int32_t wallTimeoutMs);
    int emulatorPin(int gpio) const;
    int gpioOf(int pin) const;

    mutable std::mutex stateMutex;  // guards the guest pid, the pause state and the requests
    std::mutex bql;          // the big lock: held while callbacks run
    std::atomic<std::thread::id> bqlOwner{};  // a thread outside the library holding it
    shared::Block *shm = nullptr;
    int shmFd = -1;
    std::unique_ptr<VirtualClock> vclock;

    std::atomic<const PicsimlabCallbacks *> callbacks{nullptr};
    int16_t pinToGpio[41] = {};
    int16_t gpioToPin[shared::kGpioCount] = {};

    std::string drivePath;
    std::atomic<bool> ready{false};
    std::atomic<bool> shutdownRequested{false};
    std::atomic<bool> resetRequested{false};
    std::atomic<rom::ResetReason> requestedReason{rom::ResetReason::External};
    bool isPaused = false;
    std::atomic<bool> bootPending{false};
    rom::ResetReason pendingReason = rom::ResetReason::PowerOn;
    int crashStreak = 0;     // panics in a row, each soon after its boot
    std::atomic<int64_t> rebootAt{-1};  // virtual ns of a scheduled reboot, -1 when none
    pid_t guest = -1;        // the running firmware (the box's launcher when boxed)
    bool guestBoxed = false; // it runs in the box (box::available())
    // Deep sleep: the chip waits for its timer (rebootAt) or a pin, with no guest.
    bool sleeping = false;
    int sleepExt0Gpio = -1;
    bool sleepExt0Level = false;
    uint64_t sleepExt1Mask = 0;
    bool sleepExt1AnyHigh = false;
    uint32_t wakeCause = 0;  // esp_sleep_source_t of the coming wake-up
    uint64_t wakePins = 0;
    pid_t dyingGuest = -1;   // killed at a reset, not reaped yet
    std::mutex rxMutex;      // producers of the UART receive queues
    std::atomic<bool> simulated{false};
    std::mutex simMutex;     // held by runUntil: one caller drives the guest at a time
    std::atomic<uint32_t> loopWord{0};  // futex word the main loop sleeps on in simulated mode
    std::atomic<int64_t> stampNs{-1};      // last Time event of the ring
    std::atomic<bool> dispatching{false};  // inside deliverEvents
    uint32_t readCursor = 0;   // the ring's read index: ours, the shared copy is the guest's to read
    bool ringCorrupt = false;
    uint64_t grantEvents = 0;  // events delivered since the last grant
    uint64_t grantEventLimit = UINT64_MAX;
    int64_t guestSeenNs = 0;   // the guest's clock word, as last seen while waiting for it
    int64_t guestBootNs = 0; // when the running guest was booted (board time)
    int64_t guestMovedAt = 0;  // when it last moved (monotonic ns)
    int64_t grantHorizon = -1; // the horizon of the grant the guest has not reached yet, -1 when none
    uint32_t grantNumber = 0;  // its sequence number
    int64_t grantedAt = 0;     // when it was made (monotonic ns): the wall-clock guard counts from there
    std::atomic<int32_t> waitSliceMs{0};
    bool crashUnreported = false;  // the guest crashed during a call that returned 3

    std::mutex outputMutex;    // the callback and the pipe
    OutputCallback outputCallback = nullptr;
    void *outputContext = nullptr;
    int outputFd = -1;         // read end of the guest's standard output, non-blocking
    int64_t outputBytes = 0;   // passed on since the boot
    int debugPort = -1;            // -gdb: the firmware runs under gdbserver on this loopback port
    std::string debugServer;       // gdbserver's path
    std::string debuggedFirmware;  // the folder of the firmware gdbserver runs, removed at the next boot
};

} // namespace hb
