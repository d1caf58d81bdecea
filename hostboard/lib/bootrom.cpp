// SPDX-License-Identifier: GPL-3.0-or-later
#include "bootrom.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace hb::rom {

namespace {

// Reset cause as the ESP32 numbers it, with our own wording.
unsigned reasonCode(ResetReason r)
{
    switch (r) {
    case ResetReason::PowerOn: return 0x1;
    case ResetReason::Software:
    case ResetReason::Panic:
    case ResetReason::TaskWatchdog: return 0xC;
    case ResetReason::External: return 0xE;
    case ResetReason::DeepSleep: return 0x5;
    }
    return 0;
}

const char *reasonName(ResetReason r)
{
    switch (r) {
    case ResetReason::PowerOn: return "power-on reset";
    case ResetReason::Software: return "software cpu reset";
    case ResetReason::Panic:
    case ResetReason::TaskWatchdog: return "software cpu reset after panic";
    case ResetReason::External: return "external cpu reset";
    case ResetReason::DeepSleep: return "deep sleep reset";
    }
    return "?";
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

} // namespace

uint32_t espResetReason(ResetReason r)
{
    // The IDF's esp_reset_reason_t. The reset line (EN) of an ESP32 board cuts the chip's
    // power: the IDF sees a power-on (components/esp_system/port/soc/esp32/reset_reason.c).
    switch (r) {
    case ResetReason::PowerOn:
    case ResetReason::External: return 1;  // ESP_RST_POWERON
    case ResetReason::Software: return 3;  // ESP_RST_SW
    case ResetReason::Panic: return 4;  // ESP_RST_PANIC
    case ResetReason::TaskWatchdog: return 6;  // ESP_RST_TASK_WDT
    case ResetReason::DeepSleep: return 8;  // ESP_RST_DEEPSLEEP
    }
    return 0;  // ESP_RST_UNKNOWN
}

std::string banner(ResetReason reason)
{
    return format("\r\nhostboard rom 1.0 (velorin, host firmware loader)\r\n"
                  "rst:0x%x (%s), boot:0x13 (spi flash boot, fast read)\r\n",
                  reasonCode(reason), reasonName(reason));
}

std::string imageReport(const BootImage &img)
{
    switch (img.kind) {
    case BootImage::Kind::HostFirmware:
        return format("load: host firmware at 0x%05x (%s partition), %zu bytes, %s\r\n",
                      img.appOffset, img.fromPartitionTable ? "app" : "default",
                      img.executable.size(),
                      container::architectureName(
                          container::executableArchitecture(img.executable.data(), img.executable.size())));
    case BootImage::Kind::Unreadable:
        return "E (12) flash: cannot read the flash file\r\n";
    case BootImage::Kind::Invalid:
        if (img.check != container::Check::NotAContainer)
            return format("E (31) esp_image: image at 0x%05x is invalid: %s\r\n"
                          "E (35) boot: app partition at 0x%05x is not bootable\r\n"
                          "E (39) boot: No bootable app partitions in the partition table\r\n",
                          img.appOffset, container::checkText(img.check), img.appOffset);
        return format("E (31) esp_image: image at 0x%05x has invalid magic byte (0x%02x)\r\n"
                      "E (35) boot: app partition at 0x%05x is not bootable\r\n"
                      "E (39) boot: No bootable app partitions in the partition table\r\n",
                      img.appOffset, img.firstByte, img.appOffset);
    case BootImage::Kind::Esp32Image:
        break;
    }
    return {};
}

std::string esp32ImageMessage(const BootImage &img)
{
    return format("\r\n*** Image ESP32 (Xtensa) trouvee a 0x%05x.\r\n"
                  "*** Cette bibliotheque d'emulation est celle de Velorin : elle execute les\r\n"
                  "*** firmwares compiles pour l'ordinateur (velorin-firmware), pas le code ESP32.\r\n"
                  "*** Pour executer une image ESP32, placez la bibliotheque d'emulation ESP32\r\n"
                  "*** (libqemu-xtensa) dans 3rdparty/qemu/lib a cote du simulateur.\r\n"
                  "*** La carte reste a l'arret.\r\n",
                  img.appOffset);
}

std::string panicReport(int status, shared::FaultAccess access)
{
    std::string cause;
    std::string detail;
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        switch (sig) {
        case SIGSEGV:
            cause = access == shared::FaultAccess::Store ? "StoreProhibited" : "LoadProhibited";
            break;
        case SIGBUS: cause = "LoadStoreAlignment"; break;
        case SIGFPE: cause = "IntegerDivideByZero"; break;
        case SIGILL: cause = "IllegalInstruction"; break;
        case SIGABRT: cause = "abort() was called"; break;
        case SIGTRAP: cause = "Unhandled debug exception"; break;
        default: cause = "Unhandled signal"; break;
        }
        const char *name = strsignal(sig);
        detail = format("host firmware stopped by signal %d (%s)", sig, name ? name : "?");
    } else {
        cause = "app_main returned";
        detail = format("host firmware exited with status %d", WEXITSTATUS(status));
    }
    return format("\r\nGuru Meditation Error: Core  1 panic'ed (%s). Exception was unhandled.\r\n"
                  "%s\r\n\r\nRebooting...\r\n",
                  cause.c_str(), detail.c_str());
}

} // namespace hb::rom
