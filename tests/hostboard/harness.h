#pragma once

// A few helpers for the stand-in library's tests, which load it as the simulator does.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tst {

inline int &failures()
{
    static int count = 0;
    return count;
}

#define CHECK(cond)                                                                        \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);           \
            ++tst::failures();                                                             \
        }                                                                                  \
    } while (0)

#define CHECK_MSG(cond, ...)                                                               \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond);           \
            std::fprintf(stderr, __VA_ARGS__);                                             \
            std::fputc('\n', stderr);                                                      \
            ++tst::failures();                                                             \
        }                                                                                  \
    } while (0)

inline int finish(const char *name)
{
    std::fprintf(stderr, "%s: %s\n", name, failures() ? "FAILED" : "passed");
    return failures() ? 1 : 0;
}

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Polls `done` until it holds or `timeoutMs` passes.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The library's entry points, bound by name.
struct Library {
    void *handle = nullptr;
    void (*registerCallbacks)(void *) = nullptr;
    void (*setPin)(int32_t, uint8_t) = nullptr;
    void (*setApinMv)(int32_t, int32_t) = nullptr;
    void (*uartReceive)(int32_t, const uint8_t *, int32_t) = nullptr;
    void *(*getInternals)(int32_t) = nullptr;
    void (*init)(int32_t, char **) = nullptr;
    int (*mainLoop)() = nullptr;
    void (*cleanup)() = nullptr;
    void (*resetRequest)(int32_t) = nullptr;
    void (*shutdownRequest)(int32_t) = nullptr;
    void (*lock)(const char *, int32_t) = nullptr;
    void (*unlock)() = nullptr;
    void (*vmStart)() = nullptr;
    void (*vmstopPrepare)() = nullptr;
    void (*vmstop)(int32_t) = nullptr;
    int64_t (*clockNs)(int) = nullptr;
    bool (*hasTimers)(int) = nullptr;
    int64_t (*deadline)(int, int) = nullptr;

    bool load(const char *path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "dlopen: %s\n", dlerror());
            return false;
        }
        auto bind = [this](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        return bind(registerCallbacks, "qemu_picsimlab_register_callbacks")
            && bind(setPin, "qemu_picsimlab_set_pin") && bind(setApinMv, "qemu_picsimlab_set_apin_mv")
            && bind(uartReceive, "qemu_picsimlab_uart_receive")
            && bind(getInternals, "qemu_picsimlab_get_internals") && bind(init, "qemu_init")
            && bind(mainLoop, "qemu_main_loop") && bind(cleanup, "qemu_cleanup")
            && bind(resetRequest, "qemu_system_reset_request")
            && bind(shutdownRequest, "qemu_system_shutdown_request") && bind(lock, "bql_lock_impl")
            && bind(unlock, "bql_unlock") && bind(vmStart, "vm_start")
            && bind(vmstopPrepare, "qemu_system_vmstop_request_prepare")
            && bind(vmstop, "qemu_system_vmstop_request") && bind(clockNs, "qemu_clock_get_ns")
            && bind(hasTimers, "qemu_clock_has_timers") && bind(deadline, "qemu_clock_deadline_ns_all");
    }

    void pause() { vmstopPrepare(); vmstop(4); }
    double virtualMs() { return double(clockNs(1)) / 1e6; }
};

// The simulator's argument vector around a drive file.
struct Arguments {
    std::vector<std::string> strings;
    std::vector<char *> pointers;

    explicit Arguments(const std::string &drive, const std::string &machine = "esp32-picsimlab",
                       const std::string &driveOptions = ",if=mtd,format=raw")
    {
        strings = {"qemu-system-xtensa", "-M", machine, "-L", "pc-bios", "-nographic", "-serial", "null",
                   "-monitor", "null", "-global", "driver=timer.esp32.timg,property=wdt_disable,value=true"};
        if (!drive.empty()) {
            strings.push_back("-drive");
            strings.push_back("file=" + drive + driveOptions);
        }
        for (auto &s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int count() const { return int(strings.size()); }
    char **argv() { return pointers.data(); }
};

// What the callbacks received, in order.
struct Recorder {
    std::mutex mutex;
    std::string uart0;
    std::vector<std::pair<int, int>> levels;      // (emulator pin, value)
    std::vector<std::pair<int, int>> directions;  // (emulator pin, direction)
    std::vector<std::array<int, 3>> i2c;          // (bus, address, event)
    std::atomic<long> levelCount{0};
    std::atomic<std::thread::id> callbackThread{};
    std::function<uint8_t(int, int, int)> i2cAnswer;

    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return uart0;
    }
    bool contains(const std::string &s) { return text().find(s) != std::string::npos; }
    size_t count(const std::string &s)
    {
        const std::string t = text();
        size_t n = 0;
        for (size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + 1))
            ++n;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        uart0.clear();
        levels.clear();
        directions.clear();
        i2c.clear();
    }
};

Recorder &recorder();

// The simulator's callback record.
struct Callbacks {
    void (*pinValue)(int32_t, int32_t);
    void (*pinDirection)(int32_t, int32_t);
    uint8_t (*i2cEvent)(uint8_t, uint8_t, uint16_t);
    uint8_t (*spiEvent)(uint8_t, uint16_t);
    void (*uartTx)(uint8_t, uint8_t);
    const int16_t *pinMap;
    void (*rmtEvent)(uint8_t, uint32_t, uint32_t);
};

inline Callbacks *callbacks()
{
    static int16_t map[41];
    map[0] = 40;
    for (int n = 1; n <= 40; ++n)
        map[n] = int16_t(n - 1);
    static Callbacks record{
        [](int32_t pin, int32_t v) {
            Recorder &r = recorder();
            r.callbackThread = std::this_thread::get_id();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.levels.emplace_back(pin, v);
            ++r.levelCount;
        },
        [](int32_t pin, int32_t d) {
            Recorder &r = recorder();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.directions.emplace_back(pin, d);
        },
        [](uint8_t bus, uint8_t address, uint16_t event) -> uint8_t {
            Recorder &r = recorder();
            {
                std::lock_guard<std::mutex> lock(r.mutex);
                r.i2c.push_back({bus, address, event});
            }
            return r.i2cAnswer ? r.i2cAnswer(bus, address, event) : 0;
        },
        [](uint8_t, uint16_t) -> uint8_t { return 0; },
        [](uint8_t uart, uint8_t byte) {
            Recorder &r = recorder();
            r.callbackThread = std::this_thread::get_id();
            if (uart == 0) {
                std::lock_guard<std::mutex> lock(r.mutex);
                r.uart0 += char(byte);
            }
        },
        map,
        [](uint8_t, uint32_t, uint32_t) {},
    };
    return &record;
}

#define TST_RECORDER_DEFINITION                                                            \
    tst::Recorder &tst::recorder()                                                         \
    {                                                                                      \
        static Recorder r;                                                                 \
        return r;                                                                          \
    }

// A flash file in a private temporary folder, removed at the end.
struct TempFlash {
    std::string dir;
    std::string path;

    explicit TempFlash(size_t size, uint8_t fill = 0xFF)
    {
        char pattern[] = "/tmp/hbtest-XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/flash.bin";
        write(std::vector<uint8_t>(size, fill));
    }
    ~TempFlash()
    {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    void write(const std::vector<uint8_t> &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "r+b");
        if (!f)
            f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void writeAt(size_t offset, const std::vector<uint8_t> &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "r+b");
        std::fseek(f, long(offset), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

inline std::vector<uint8_t> readFile(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// Runs qemu_main_loop on its own thread, as the simulator's emulation thread does.
struct LoopThread {
    Library &lib;
    std::thread thread;
    std::atomic<bool> returned{false};
    Clock::time_point returnedAt;

    explicit LoopThread(Library &l) : lib(l)
    {
        thread = std::thread([this] {
            lib.mainLoop();
            returnedAt = Clock::now();
            returned = true;
        });
    }
    // Asks for shutdown; the time (ms) until qemu_main_loop returned, -1 after 2 s.
    double shutdown()
    {
        if (!thread.joinable())
            return 0;
        const auto asked = Clock::now();
        lib.shutdownRequest(5);
        if (!waitFor([this] { return returned.load(); }, 2000))
            return -1;
        thread.join();
        return std::chrono::duration<double, std::milli>(returnedAt - asked).count();
    }
    ~LoopThread()
    {
        if (thread.joinable()) {
            lib.shutdownRequest(5);
            thread.join();
        }
    }
};

} // namespace tst
