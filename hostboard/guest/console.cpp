// SPDX-License-Identifier: LGPL-2.1-or-later
// The IDF console: the C library's standard output and error write to UART0, as on the
// board (printf, puts, putchar, std::cout, fprintf(stderr)), whether Serial was begun or
// not. A write() straight on descriptor 1 or 2 still goes to the pipe the board reads apart.

#include "guestlink.h"
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace hb {

namespace {

bool consoleOpen = false;
char early[4096];  // what global constructors wrote before the console opened
size_t earlyUsed = 0;

// Each '\n' leaves as "\r\n": CONFIG_NEWLIB_STDOUT_LINE_ENDING_CRLF in the core's sdkconfig.h.
void toUart(const char *text, size_t size)
{
    static const uint8_t crlf[2] = {'\r', '\n'};
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n')
            continue;
        if (i > start)
            uartWrite(0, bytes + start, i - start);
        uartWrite(0, crlf, sizeof crlf);
        start = i + 1;
    }
    if (start < size)
        uartWrite(0, bytes + start, size - start);
}

ssize_t consoleCookieWrite(void *, const char *data, size_t size)
{
    consoleWrite(data, size);
    return ssize_t(size);
}

FILE *consoleFile(int mode)
{
    cookie_io_functions_t io {};
    io.write = consoleCookieWrite;
    FILE *file = fopencookie(nullptr, "w", io);
    if (file)
        std::setvbuf(file, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
    return file;
}

// Before the other constructors (the C++ streams' included), so that they all write to it.
// Standard output is line-buffered as the IDF's; standard error is not buffered.
[[gnu::constructor(101)]] void installConsole()
{
    if (FILE *out = consoleFile(_IOLBF))
        stdout = out;
    if (FILE *err = consoleFile(_IONBF))
        stderr = err;
}

} // namespace

void consoleWrite(const char *text, size_t size)
{
    if (!text || size == 0)
        return;
    if (!consoleOpen) {
        const size_t n = std::min(size, sizeof early - earlyUsed);
        std::memcpy(early + earlyUsed, text, n);
        earlyUsed += n;
        return;
    }
    toUart(text, size);
}

namespace guest {

void openConsole()
{
    consoleOpen = true;
    if (earlyUsed > 0)
        toUart(early, earlyUsed);
    earlyUsed = 0;
}

} // namespace guest

} // namespace hb
