// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Host firmware container: the application image that the stand-in board boots
// from the application partition of the flash (where an ESP32 would find its
// 0xE9 image). Header-only; shared by the packer and the emulator library.
//
// Layout, all integers little-endian, header of 32 bytes:
//   offset  size  field
//        0     4  magic          "VHFW" (0x56 0x48 0x46 0x57)
//        4     2  version        1
//        6     2  architecture   Architecture below (the host the executable runs on)
//        8     4  headerSize     32 (the payload starts here)
//       12     4  flags          0
//       16     8  payloadSize    size of the executable in bytes (> 0)
//       24     4  payloadCrc32   CRC-32 of the payload (IEEE 802.3, the zlib crc32)
//       28     4  headerCrc32    CRC-32 of bytes 0..27
//   32..          the executable (ELF on Linux), payloadSize bytes
// Bytes after the payload (flash filler, 0xFF) are ignored.
//
// Producing one: makeContainerHeader(executable bytes) gives the 32 header bytes;
// firmware.bin is those bytes followed by the executable unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hb::container {

constexpr uint8_t kMagic[4] = {'V', 'H', 'F', 'W'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 32;

enum class Architecture : uint16_t { Unknown = 0, X86_64 = 1, AArch64 = 2, X86 = 3, Arm = 4, RiscV64 = 5 };

constexpr Architecture hostArchitecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return Architecture::X86_64;
#elif defined(__aarch64__) || defined(_M_ARM64)
    return Architecture::AArch64;
#elif defined(__i386__) || defined(_M_IX86)
    return Architecture::X86;
#elif defined(__arm__) || defined(_M_ARM)
    return Architecture::Arm;
#elif defined(__riscv) && __riscv_xlen == 64
    return Architecture::RiscV64;
#else
    return Architecture::Unknown;
#endif
}

// What an executable was built for, from its ELF header (e_machine); Unknown for anything else.
inline Architecture executableArchitecture(const void *executable, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(executable);
    if (size < 20 || p[0] != 0x7F || p[1] != 'E' || p[2] != 'L' || p[3] != 'F' || p[5] != 1)
        return Architecture::Unknown;
    switch (p[18] | (p[19] << 8)) {
    case 3: return Architecture::X86;
    case 62: return Architecture::X86_64;
    case 40: return Architecture::Arm;
    case 183: return Architecture::AArch64;
    case 243: return p[4] == 2 ? Architecture::RiscV64 : Architecture::Unknown;
    default: return Architecture::Unknown;
    }
}

// Whether this host runs programs built for `a`: its own, and 32-bit x86 on x86_64 (when the
// kernel allows it: starting the program says).
constexpr bool runsHere(Architecture a)
{
    return a == hostArchitecture() || (hostArchitecture() == Architecture::X86_64 && a == Architecture::X86);
}

inline const char *architectureName(Architecture a)
{
    switch (a) {
    case Architecture::X86_64: return "x86_64";
    case Architecture::AArch64: return "aarch64";
    case Architecture::X86: return "x86";
    case Architecture::Arm: return "arm";
    case Architecture::RiscV64: return "riscv64";
    default: return "unknown";
    }
}

// CRC-32 (reflected, polynomial 0xEDB88320), chainable: crc32(b, crc32(a)) == crc32(a + b).
inline uint32_t crc32(const void *data, size_t size, uint32_t previous = 0)
{
    static const auto table = [] {
        struct T { uint32_t v[256]; } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    uint32_t c = ~previous;
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i)
        c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

namespace detail {
inline void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void put64(uint8_t *p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }
} // namespace detail

struct Header {
    uint16_t version = kVersion;
    Architecture architecture = hostArchitecture();
    uint32_t headerSize = kHeaderSize;
    uint32_t flags = 0;
    uint64_t payloadSize = 0;
    uint32_t payloadCrc32 = 0;
};

// `arch` Unknown: the executable's own (see executableArchitecture), else the host's.
inline std::vector<uint8_t> makeContainerHeader(const void *executable, size_t size,
                                                Architecture arch = Architecture::Unknown)
{
    if (arch == Architecture::Unknown)
        arch = executableArchitecture(executable, size);
    if (arch == Architecture::Unknown)
        arch = hostArchitecture();
    std::vector<uint8_t> h(kHeaderSize, 0);
    std::memcpy(h.data(), kMagic, 4);
    detail::put16(&h[4], kVersion);
    detail::put16(&h[6], uint16_t(arch));
    detail::put32(&h[8], kHeaderSize);
    detail::put32(&h[12], 0);
    detail::put64(&h[16], size);
    detail::put32(&h[24], crc32(executable, size));
    detail::put32(&h[28], crc32(h.data(), 28));
    return h;
}

// The whole container: header followed by the executable.
inline std::vector<uint8_t> makeContainer(const void *executable, size_t size,
                                          Architecture arch = Architecture::Unknown)
{
    std::vector<uint8_t> out = makeContainerHeader(executable, size, arch);
    const auto *p = static_cast<const uint8_t *>(executable);
    out.insert(out.end(), p, p + size);
    return out;
}

enum class Check {
    Ok,
    NotAContainer,   // wrong magic (an erased or foreign image)
    BadHeader,       // header checksum, size or version not understood
    WrongArchitecture,
    Truncated,       // payload runs past the available bytes
    BadChecksum,     // payload CRC mismatch
};

inline const char *checkText(Check c)
{
    switch (c) {
    case Check::Ok: return "ok";
    case Check::NotAContainer: return "not a host firmware";
    case Check::BadHeader: return "invalid host firmware header";
    case Check::WrongArchitecture: return "host firmware built for another architecture";
    case Check::Truncated: return "host firmware truncated";
    case Check::BadChecksum: return "host firmware checksum mismatch";
    }
    return "?";
}

// Reads and checks the header only (no payload checksum). `available` is the
// number of bytes from `data` that may belong to the container.
inline Check readHeader(const uint8_t *data, size_t available, Header &out)
{
    if (available < kHeaderSize || std::memcmp(data, kMagic, 4) != 0)
        return Check::NotAContainer;
    if (detail::get32(data + 28) != crc32(data, 28))
        return Check::BadHeader;
    out.version = detail::get16(data + 4);
    out.architecture = Architecture(detail::get16(data + 6));
    out.headerSize = detail::get32(data + 8);
    out.flags = detail::get32(data + 12);
    out.payloadSize = detail::get64(data + 16);
    out.payloadCrc32 = detail::get32(data + 24);
    if (out.version != kVersion || out.headerSize < kHeaderSize || out.payloadSize == 0)
        return Check::BadHeader;
    if (!runsHere(out.architecture))
        return Check::WrongArchitecture;
    if (out.headerSize > available || out.payloadSize > available - out.headerSize)
        return Check::Truncated;
    return Check::Ok;
}

// Full check, header and payload checksum; on Ok the executable is
// data + out.headerSize, out.payloadSize bytes.
inline Check check(const uint8_t *data, size_t available, Header &out)
{
    const Check c = readHeader(data, available, out);
    if (c != Check::Ok)
        return c;
    if (crc32(data + out.headerSize, size_t(out.payloadSize)) != out.payloadCrc32)
        return Check::BadChecksum;
    return Check::Ok;
}

} // namespace hb::container
