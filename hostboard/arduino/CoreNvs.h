// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// Internal to the host core: key-value storage in the flash image's NVS partition,
// kept across resets and power cycles; loading another firmware rewrites the
// image and erases it, as on the board.

#include <cstdint>
#include <string>
#include <vector>

namespace velorin::nvs {

struct Value {
    uint8_t type = 0;  // PreferenceType of Preferences.h
    std::vector<uint8_t> bytes;
};

const Value *find(const std::string &space, const std::string &key);
bool put(const std::string &space, const std::string &key, const Value &value);
bool remove(const std::string &space, const std::string &key);
bool clear(const std::string &space);
// Every namespace, as nvs_flash_erase() does.
bool eraseAll();
size_t freeEntries();

} // namespace velorin::nvs
