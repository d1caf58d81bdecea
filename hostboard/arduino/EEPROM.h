// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The core's emulated EEPROM: a byte array kept in the NVS (namespace "eeprom"),
// written back by commit().

#include "WString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class EEPROMClass
{
public:
    bool begin(size_t size);
    void end();
    bool commit();
    size_t length() const { return data.size(); }

    uint8_t read(int address) const;
    void write(int address, uint8_t value);
    uint8_t *getDataPtr() { return data.data(); }

    template <typename T>
    T &get(int address, T &value) const
    {
        if (address >= 0 && size_t(address) + sizeof(T) <= data.size())
            std::memcpy(&value, data.data() + address, sizeof(T));
        return value;
    }
    template <typename T>
    const T &put(int address, const T &value)
    {
        if (address >= 0 && size_t(address) + sizeof(T) <= data.size()) {
            std::memcpy(data.data() + address, &value, sizeof(T));
            dirty = true;
        }
        return value;
    }

    uint8_t readByte(int address) const { return read(address); }
    int8_t readChar(int address) const { int8_t v = 0; return get(address, v); }
    uint8_t readUChar(int address) const { return read(address); }
    int16_t readShort(int address) const { int16_t v = 0; return get(address, v); }
    uint16_t readUShort(int address) const { uint16_t v = 0; return get(address, v); }
    int32_t readInt(int address) const { int32_t v = 0; return get(address, v); }
    uint32_t readUInt(int address) const { uint32_t v = 0; return get(address, v); }
    int32_t readLong(int address) const { int32_t v = 0; return get(address, v); }
    uint32_t readULong(int address) const { uint32_t v = 0; return get(address, v); }
    int64_t readLong64(int address) const { int64_t v = 0; return get(address, v); }
    uint64_t readULong64(int address) const { uint64_t v = 0; return get(address, v); }
    float readFloat(int address) const { float v = 0; return get(address, v); }
    double readDouble(int address) const { double v = 0; return get(address, v); }
    bool readBool(int address) const { return read(address) != 0; }
    String readString(int address) const;
    // maxLen bytes, or nothing (0) when they do not all fit in the EEPROM.
    size_t readBytes(int address, void *value, size_t maxLen) const
    {
        if (!value || maxLen == 0 || address < 0 || size_t(address) + maxLen > data.size())
            return 0;
        std::memcpy(value, data.data() + address, maxLen);
        return maxLen;
    }

    size_t writeByte(int address, uint8_t v) { return putSized(address, v); }
    size_t writeChar(int address, int8_t v) { return putSized(address, v); }
    size_t writeUChar(int address, uint8_t v) { return putSized(address, v); }
    size_t writeShort(int address, int16_t v) { return putSized(address, v); }
    size_t writeUShort(int address, uint16_t v) { return putSized(address, v); }
    size_t writeInt(int address, int32_t v) { return putSized(address, v); }
    size_t writeUInt(int address, uint32_t v) { return putSized(address, v); }
    size_t writeLong(int address, int32_t v) { return putSized(address, v); }
    size_t writeULong(int address, uint32_t v) { return putSized(address, v); }
    size_t writeLong64(int address, int64_t v) { return putSized(address, v); }
    size_t writeULong64(int address, uint64_t v) { return putSized(address, v); }
    size_t writeFloat(int address, float v) { return putSized(address, v); }
    size_t writeDouble(int address, double v) { return putSized(address, v); }
    size_t writeBool(int address, bool v) { return putSized(address, uint8_t(v ? 1 : 0)); }
    size_t writeString(int address, const char *text);
    size_t writeString(int address, const String &text) { return writeString(address, text.c_str()); }
    size_t writeBytes(int address, const void *value, size_t length)
    {
        if (!value || length == 0 || address < 0 || size_t(address) + length > data.size())
            return 0;
        std::memcpy(data.data() + address, value, length);
        dirty = true;
        return length;
    }

private:
    template <typename T>
    size_t putSized(int address, const T &v)
    {
        if (address < 0 || size_t(address) + sizeof(T) > data.size())
            return 0;
        put(address, v);
        return sizeof(T);
    }

    std::vector<uint8_t> data;
    bool dirty = false;
};

extern EEPROMClass EEPROM;
