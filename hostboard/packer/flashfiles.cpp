// SPDX-License-Identifier: GPL-3.0-or-later
#include "flashfiles.h"

#include "container.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace hb::pack {

const std::vector<Partition> &defaultPartitions()
{
    static const std::vector<Partition> table = {
        {"nvs", 1, 0x02, 0x9000, 0x5000},
        {"otadata", 1, 0x00, 0xE000, 0x2000},
        {"app0", 0, 0x10, 0x10000, 0x140000},
        {"app1", 0, 0x11, 0x150000, 0x140000},
        {"spiffs", 1, 0x82, 0x290000, 0x170000},
    };
    return table;
}

// The board's "huge app" scheme (one 3 MB application, no second one), for firmwares too big
// for the default app0: a static firmware built for the debugger is.
const std::vector<Partition> &hugeAppPartitions()
{
    static const std::vector<Partition> table = {
        {"nvs", 1, 0x02, 0x9000, 0x5000},
        {"otadata", 1, 0x00, 0xE000, 0x2000},
        {"app0", 0, 0x10, 0x10000, kHugeAppSize},
        {"spiffs", 1, 0x82, 0x310000, 0xE0000},
    };
    return table;
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

Bytes partitionTable(const std::vector<Partition> &partitions)
{
    Bytes out;
    for (const Partition &p : partitions) {
        uint8_t e[32] = {0xAA, 0x50, p.type, p.subtype};
        put32(e + 4, p.offset);
        put32(e + 8, p.size);
        std::strncpy(reinterpret_cast<char *>(e + 12), p.label, 15);
        out.insert(out.end(), e, e + 32);
    }
    const Bytes digest = md5(out.data(), out.size());
    uint8_t m[32];
    std::memset(m, 0xFF, sizeof m);
    m[0] = 0xEB;
    m[1] = 0xEB;
    std::memcpy(m + 16, digest.data(), 16);
    out.insert(out.end(), m, m + 32);
    out.resize(kPartitionTableSize, 0xFF);
    return out;
}

Bytes bootloaderImage()
{
    // Image header (24 bytes), one segment loaded in internal RAM, checksum
    // byte at the end of a 16-byte aligned image.
    Bytes out = {0xE9, 0x01, 0x02, 0x20};
    const uint32_t entry = 0x40080400;
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(entry >> (8 * i)));
    const uint8_t extended[16] = {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), extended, extended + 16);
    const uint8_t code[8] = {0x36, 0x41, 0x00, 0x1D, 0xF0, 0x00, 0x00, 0x00};  // entry; retw
    uint8_t segment[8];
    put32(segment, entry);
    put32(segment + 4, sizeof code);
    out.insert(out.end(), segment, segment + 8);
    out.insert(out.end(), code, code + sizeof code);
    uint8_t checksum = 0xEF;
    for (uint8_t b : code)
        checksum ^= b;
    while ((out.size() + 1) % 16 != 0)
        out.push_back(0);
    out.push_back(checksum);
    return out;
}

Bytes otaData()
{
    Bytes out(0x2000, 0xFF);
    const uint8_t sequence[4] = {0x01, 0x00, 0x00, 0x00};
    const uint8_t crc[4] = {0x9A, 0x98, 0x43, 0x47};
    std::memcpy(out.data(), sequence, 4);
    std::memcpy(out.data() + 28, crc, 4);
    std::memset(out.data() + 0x1000, 0x00, 4);
    return out;
}

Bytes factoryImage(const Bytes &bootloader, const Bytes &partitions, const Bytes &ota, const Bytes &app)
{
    Bytes out(kAppOffset + app.size(), 0xFF);
    std::copy(bootloader.begin(), bootloader.end(), out.begin() + kBootloaderOffset);
    std::copy(partitions.begin(), partitions.end(), out.begin() + kPartitionsOffset);
    std::copy(ota.begin(), ota.end(), out.begin() + kOtaDataOffset);
    std::copy(app.begin(), app.end(), out.begin() + kAppOffset);
    return out;
}

static bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    return bool(f);
}

bool packFirmware(const std::string &executable, const std::string &outDir, std::string &error)
{
    std::ifstream in(executable, std::ios::binary);
    if (!in) {
        error = "Lecture impossible: " + executable;
        return false;
    }
    const Bytes exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (exe.empty()) {
        error = "Executable vide: " + executable;
        return false;
    }
    const auto container = hb::container::makeContainer(exe.data(), exe.size());
    if (container.size() > kHugeAppSize) {
        error = "Firmware trop gros pour la partition app0 (" + std::to_string(container.size()) + " octets, "
                + std::to_string(kHugeAppSize) + " au plus)";
        return false;
    }
    const Bytes app(container.begin(), container.end());
    const Bytes boot = bootloaderImage();
    const Bytes parts
        = partitionTable(container.size() > kAppSize ? hugeAppPartitions() : defaultPartitions());
    const Bytes ota = otaData();
    const std::string dir = outDir.empty() ? std::string(".") : outDir;
    const struct {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"firmware.bin", app},
        {"bootloader.bin", boot},
        {"partitions.bin", parts},
        {"firmware.factory.bin", factoryImage(boot, parts, ota, app)},
    };
    for (const auto &f : files) {
        const std::string path = dir + "/" + f.name;
        if (!writeFile(path, f.bytes)) {
            error = "Ecriture impossible: " + path;
            return false;
        }
    }
    return true;
}

// MD5 as described in RFC 1321.
Bytes md5(const uint8_t *data, size_t size)
{
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const uint8_t r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    Bytes msg(data, data + size);
    msg.push_back(0x80);
    while (msg.size() % 64 != 56)
        msg.push_back(0);
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i)
        msg.push_back(uint8_t(bits >> (8 * i)));

    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t block = 0; block < msg.size(); block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            const uint8_t *p = &msg[block + size_t(4 * i)];
            w[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t t = d;
            d = c;
            c = b;
            const uint32_t x = a + f + k[i] + w[g];
            b = b + ((x << r[i]) | (x >> (32 - r[i])));
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    Bytes out;
    for (uint32_t v : h) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    return out;
}

} // namespace hb::pack
