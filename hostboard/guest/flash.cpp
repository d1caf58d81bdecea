// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's flash image, inherited from the emulator library as a file descriptor.

#include "guestlink.h"
#include "runtime.h"

#include <unistd.h>

namespace hb {

namespace {

int flashFd = -1;

// The image's size from the descriptor itself (the C library's fstat looks a path up, which
// the filter refuses).
bool inside(uint32_t offset, size_t size)
{
    const off_t end = flashFd >= 0 ? lseek(flashFd, 0, SEEK_END) : -1;
    return end >= 0 && uint64_t(offset) + size <= uint64_t(end);
}

} // namespace

namespace guest {

void setFlash(int fd)
{
    flashFd = fd;
}

} // namespace guest

bool flashRead(uint32_t offset, void *data, size_t size)
{
    if (!inside(offset, size))
        return false;
    return pread(flashFd, data, size, off_t(offset)) == ssize_t(size);
}

bool flashWrite(uint32_t offset, const void *data, size_t size)
{
    if (!inside(offset, size))
        return false;
    return pwrite(flashFd, data, size, off_t(offset)) == ssize_t(size);
}

} // namespace hb
