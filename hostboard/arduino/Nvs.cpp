// SPDX-License-Identifier: LGPL-2.1-or-later
#include "CoreNvs.h"

#include "runtime.h"

#include <cstring>
#include <map>

namespace velorin::nvs {

namespace {

// Records: "VNVS", u32 body length, then per entry: namespace\0 key\0 type u32-length bytes.
constexpr char kMagic[4] = {'V', 'N', 'V', 'S'};
constexpr uint32_t kTableOffset = 0x8000;
constexpr size_t kEntryBytes = 32;  // as the flash's NVS counts an entry

struct Store {
    bool loaded = false;
    uint32_t offset = 0x9000;
    uint32_t size = 0x5000;
    std::map<std::string, std::map<std::string, Value>> spaces;
};

Store &store()
{
    static Store s;
    return s;
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The data partition of subtype nvs in the partition table, if there is one.
void locate(Store &s)
{
    uint8_t entry[32];
    for (uint32_t at = kTableOffset; at < kTableOffset + 0xC00; at += 32) {
        if (!hb::flashRead(at, entry, sizeof entry) || entry[0] != 0xAA || entry[1] != 0x50)
            return;
        if (entry[2] == 0x01 && entry[3] == 0x02) {
            s.offset = le32(entry + 4);
            s.size = le32(entry + 8);
            return;
        }
    }
}

void load()
{
    Store &s = store();
    if (s.loaded)
        return;
    s.loaded = true;
    locate(s);
    uint8_t head[8];
    if (!hb::flashRead(s.offset, head, sizeof head) || std::memcmp(head, kMagic, 4) != 0)
        return;
    const uint32_t length = le32(head + 4);
    if (length > s.size - 8)
        return;
    std::vector<uint8_t> body(length);
    if (!hb::flashRead(s.offset + 8, body.data(), length))
        return;
    size_t at = 0;
    auto text = [&](std::string &out) {
        const auto *end = static_cast<const uint8_t *>(std::memchr(body.data() + at, 0, length - at));
        if (!end)
            return false;
        out.assign(reinterpret_cast<const char *>(body.data() + at), size_t(end - body.data()) - at);
        at = size_t(end - body.data()) + 1;
        return true;
    };
    while (at < length) {
        std::string space, key;
        if (!text(space) || !text(key) || length - at < 5)
            break;
        Value v;
        v.type = body[at];
        const uint32_t n = le32(body.data() + at + 1);
        at += 5;
        if (n > length - at)
            break;
        v.bytes.assign(body.begin() + long(at), body.begin() + long(at + n));
        at += n;
        s.spaces[space][key] = std::move(v);
    }
}

bool save()
{
    Store &s = store();
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putLe32(out, 0);
    for (const auto &[space, keys] : s.spaces) {
        for (const auto &[key, v] : keys) {
            out.insert(out.end(), space.begin(), space.end());
            out.push_back(0);
            out.insert(out.end(), key.begin(), key.end());
            out.push_back(0);
            out.push_back(v.type);
            putLe32(out, uint32_t(v.bytes.size()));
            out.insert(out.end(), v.bytes.begin(), v.bytes.end());
        }
    }
    if (out.size() > s.size)
        return false;
    const uint32_t length = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(length >> (8 * i));
    hb::flashWrite(s.offset, out.data(), out.size());  // without a flash image, memory only
    return true;
}

size_t usedBytes()
{
    size_t n = 8;
    for (const auto &[space, keys] : store().spaces) {
        for (const auto &[key, v] : keys)
            n += space.size() + key.size() + 7 + v.bytes.size();
    }
    return n;
}

} // namespace

const Value *find(const std::string &space, const std::string &key)
{
    load();
    auto s = store().spaces.find(space);
    if (s == store().spaces.end())
        return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

bool put(const std::string &space, const std::string &key, const Value &value)
{
    load();
    auto &keys = store().spaces[space];
    auto previous = keys.find(key);
    const bool existed = previous != keys.end();
    Value old = existed ? previous->second : Value();
    keys[key] = value;
    if (save())
        return true;
    if (existed)
        keys[key] = old;
    else
        keys.erase(key);
    return false;
}

bool remove(const std::string &space, const std::string &key)
{
    load();
    auto s = store().spaces.find(space);
    if (s == store().spaces.end() || s->second.erase(key) == 0)
        return false;
    return save();
}

bool clear(const std::string &space)
{
    load();
    store().spaces.erase(space);
    return save();
}

bool eraseAll()
{
    load();
    store().spaces.clear();
    return save();
}

size_t freeEntries()
{
    load();
    const size_t used = usedBytes();
    return used >= store().size ? 0 : (store().size - used) / kEntryBytes;
}

} // namespace velorin::nvs
