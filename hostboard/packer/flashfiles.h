// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of a firmware build folder, as a PlatformIO build for the board's
// ESP32 leaves them, around a host firmware container. No Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hb::pack {

using Bytes = std::vector<uint8_t>;

// Flash offsets of the default Arduino layout.
constexpr uint32_t kBootloaderOffset = 0x1000;
constexpr uint32_t kPartitionsOffset = 0x8000;
constexpr uint32_t kOtaDataOffset = 0xE000;
constexpr uint32_t kAppOffset = 0x10000;
constexpr uint32_t kAppSize = 0x140000;
// app0 of the "huge app" table, used when a firmware does not fit kAppSize.
constexpr uint32_t kHugeAppSize = 0x300000;
constexpr uint32_t kPartitionTableSize = 0xC00;

struct Partition {
    const char *label;
    uint8_t type;     // 0 app, 1 data
    uint8_t subtype;  // app: 0x10 + n for ota_n; data: 0 ota, 2 nvs, 0x82 spiffs
    uint32_t offset;
    uint32_t size;
};

// nvs, otadata, app0, app1, spiffs.
const std::vector<Partition> &defaultPartitions();
// The same with one 3 MB application (kHugeAppSize), for a firmware too big for kAppSize.
const std::vector<Partition> &hugeAppPartitions();

// Binary partition table: 32-byte entries, the MD5 entry, 0xFF up to 0xC00 bytes.
Bytes partitionTable(const std::vector<Partition> &partitions);
// A small second-stage bootloader image: header starting with 0xE9, one
// segment, checksum. It is never run by the host board.
Bytes bootloaderImage();
// OTA data selecting app0: two 4 KiB sectors.
Bytes otaData();
// Bootloader, partitions, OTA data and application merged from offset 0.
Bytes factoryImage(const Bytes &bootloader, const Bytes &partitions, const Bytes &ota, const Bytes &app);

// MD5 digest (16 bytes).
Bytes md5(const uint8_t *data, size_t size);

// Reads an executable and writes firmware.bin, bootloader.bin, partitions.bin
// and firmware.factory.bin into outDir. False with a French message on failure.
bool packFirmware(const std::string &executable, const std::string &outDir, std::string &error);

} // namespace hb::pack
