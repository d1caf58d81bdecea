// SPDX-License-Identifier: LGPL-2.1-or-later
// Unit tests in a sketch, with the macros and the output of the test framework the ESP32
// core's validation tests use: UNITY_BEGIN(), RUN_TEST(fn), UNITY_END(), setUp()/tearDown()
// (optional), TEST_ASSERT_* and TEST_FAIL/TEST_IGNORE/TEST_MESSAGE. Lines go to the console
// (putchar, UART0 on the board, whatever Serial does):
//
//   sketch.ino:31:test_pass:PASS
//   sketch.ino:24:test_fail:FAIL: Expected 1 Was 2
//
//   -----------------------
//   2 Tests 1 Failures 0 Ignored
//   FAIL
//
// A failed assertion ends the test at once; tearDown() still runs.
#pragma once

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef UNITY_OUTPUT_CHAR
// Every output character goes through this hook. Define it before including the header to send
// results somewhere other than putchar.
#define UNITY_OUTPUT_CHAR(c) putchar(c)
#endif
#ifndef UNITY_OUTPUT_FLUSH
// endLine calls this after each line, so a result is out before a later longjmp or crash can lose
// it.
#define UNITY_OUTPUT_FLUSH() fflush(stdout)
#endif

// Defined by the sketch when it needs them.
extern "C" void setUp(void) __attribute__((weak));
// These are weak references. If the sketch defines neither, their addresses are null, and run()
// tests for that before calling.
extern "C" void tearDown(void) __attribute__((weak));

namespace velorin_unity {

// Picks how printNumber formats a value and how many low bits narrowed() keeps (Hex8/16/32). Any
// style but Int makes assertWithin and assertCompare compare as unsigned.
enum class Style { Int, Uint, Hex8, Hex16, Hex32, Hex64 };

// One record holds the whole run: begin() clears it, run() sets the per-test fields and bumps the
// counters, and end() prints the totals.
struct State
{
    // The empty defaults keep print() output well formed even if UNITY_BEGIN was never called.
    const char *file = "";
    const char *test = "";
    int testLine = 0;
    unsigned tests = 0;
    unsigned failures = 0;
    unsigned ignores = 0;
    // run() clears both flags before each test. If both end up set, run() counts the test as
    // ignored, not failed.
    bool failed = false;
    bool ignored = false;
    // Every longjmp out of a test lands here. run() re-arms it before tearDown, so a failure there
    // returns to that second setjmp, not into the test.
    std::jmp_buf abort;
};

// An inline variable, so every translation unit that includes this header shares one State.
inline State state;

// A null string prints nothing, so a null message or name is harmless.
inline void print(const char *s)
{
    for (; s && *s; ++s)
        UNITY_OUTPUT_CHAR(*s);
}

inline void endLine()
{
    UNITY_OUTPUT_CHAR('\n');
    UNITY_OUTPUT_FLUSH();
}

// Hex styles mask to their width before formatting, so -1 as Hex8 prints 0xFF. Uint reinterprets
// the bits, so -1 prints 18446744073709551615.
inline void printNumber(long long v, Style style)
{
    char text[32];
    switch (style) {
    case Style::Int: std::snprintf(text, sizeof text, "%lld", v); break;
    case Style::Uint: std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v)); break;
    case Style::Hex8: std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(v & 0xFF)); break;
    case Style::Hex16: std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v & 0xFFFF)); break;
    case Style::Hex32:
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(v & 0xFFFFFFFFLL));
        break;
    case Style::Hex64: std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(v)); break;
    }
    print(text);
}

// Prints six significant digits, so 0.1234567 shows as 0.123457, and two values that differ only
// past that look the same in a failure line.
inline void printFloat(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", v);
    print(text);
}

// "FILE:LINE:TEST:" begins every result line.
inline void resultBegin(int line)
{
    print(state.file);
    UNITY_OUTPUT_CHAR(':');
    printNumber(line, Style::Int);
    UNITY_OUTPUT_CHAR(':');
    print(state.test);
    UNITY_OUTPUT_CHAR(':');
}

// The detail written after this starts with a space, which gives "FAIL: Expected ...".
inline void failBegin(int line)
{
    resultBegin(line);
    print("FAIL:");
}

// Ends the failing test: the message, then back to RUN_TEST.
[[noreturn]] inline void failEnd(const char *message)
{
    // A user message goes after ". ", e.g. "FAIL: Expected 1 Was 2. my note". Null adds nothing.
    if (message) {
        print(". ");
        print(message);
    }
    endLine();
    state.failed = true;
    // Makes setjmp in run() return 1, which skips the rest of the test body.
    std::longjmp(state.abort, 1);
}

// For TEST_FAIL and assertTrue, the message is the whole detail. A space is added after the colon
// unless the message starts with one, so " Expected TRUE Was FALSE" and "oops" both print as
// "FAIL: ...".
[[noreturn]] inline void fail(const char *message, int line)
{
    resultBegin(line);
    print("FAIL");
    // A null or empty message leaves a bare "FAIL".
    if (message && *message) {
        UNITY_OUTPUT_CHAR(':');
        if (message[0] != ' ')
            UNITY_OUTPUT_CHAR(' ');
        print(message);
    }
    endLine();
    state.failed = true;
    std::longjmp(state.abort, 1);
}

// Ends the test like a failure but sets ignored, so run() counts it under Ignored and prints no
// PASS.
[[noreturn]] inline void ignore(const char *message, int line)
{
    resultBegin(line);
    print("IGNORE");
    if (message) {
        print(": ");
        print(message);
    }
    endLine();
    state.ignored = true;
    std::longjmp(state.abort, 1);
}

// Unlike fail and ignore, this does not longjmp, so the test goes on after the INFO line.
inline void message(const char *message, int line)
{
    resultBegin(line);
    print("INFO");
    if (message) {
        print(": ");
        print(message);
    }
    endLine();
}

inline void assertTrue(bool condition, const char *message, int line)
{
    if (!condition)
        fail(message, line);
}

// Keeps only the style's width, so values that differ only in sign extension compare equal: -1 and
// 0xFF under Hex8. Int, Uint and Hex64 are unchanged.
inline long long narrowed(long long v, Style style)
{
    switch (style) {
    case Style::Hex8: return v & 0xFF;
    case Style::Hex16: return v & 0xFFFF;
    case Style::Hex32: return v & 0xFFFFFFFFLL;
    default: return v;
    }
}

// Both sides are narrowed before comparing, so the printed numbers are the ones that were
// compared.
inline void assertEqual(long long expected, long long actual, Style style, const char *msg, int line)
{
    expected = narrowed(expected, style);
    actual = narrowed(actual, style);
    if (expected == actual)
        return;
    failBegin(line);
    print(" Expected ");
    printNumber(expected, style);
    print(" Was ");
    printNumber(actual, style);
    failEnd(msg);
}

// The macros only ever pass Int here, so no narrowing happens through them.
inline void assertNotEqual(long long expected, long long actual, Style style, const char *msg, int line)
{
    if (narrowed(expected, style) != narrowed(actual, style))
        return;
    failBegin(line);
    print(" Expected Not-Equal");
    failEnd(msg);
}

// The gap is always taken as larger minus smaller, so it is never negative. Example: delta 2,
// expected 10, actual 13 gives a gap of 3, which fails. Hex styles are not narrowed here.
inline void assertWithin(unsigned long long delta, long long expected, long long actual, Style style,
                         const char *msg, int line)
{
    // With Uint, expected 0 and actual -1 (all bits set) are about 1.8e19 apart, not 1.
    const bool unsignedValues = style != Style::Int;
    const unsigned long long gap = unsignedValues
        ? (static_cast<unsigned long long>(actual) > static_cast<unsigned long long>(expected)
               ? static_cast<unsigned long long>(actual) - static_cast<unsigned long long>(expected)
               : static_cast<unsigned long long>(expected) - static_cast<unsigned long long>(actual))
        : (actual > expected ? static_cast<unsigned long long>(actual - expected)
                             : static_cast<unsigned long long>(expected - actual));
    if (gap <= delta)
        return;
    failBegin(line);
    print(" Values Not Within Delta ");
    printNumber(static_cast<long long>(delta), style);
    print(" Expected ");
    printNumber(expected, style);
    print(" Was ");
    printNumber(actual, style);
    failEnd(msg);
}

// Bit flags that can be ORed together: Greater|OrEqual means actual >= threshold.
enum Compare { Greater = 1, Smaller = 2, OrEqual = 4 };

// Passes if any requested relation between actual and threshold holds. Example: Greater|OrEqual,
// threshold 5, actual 5 passes on equal. With Uint, threshold 0 and actual -1 pass Greater.
inline void assertCompare(long long threshold, long long actual, int compare, Style style, const char *msg,
                          int line)
{
    const bool unsignedValues = style != Style::Int;
    const bool greater = unsignedValues
        ? static_cast<unsigned long long>(actual) > static_cast<unsigned long long>(threshold)
        : actual > threshold;
    const bool smaller = unsignedValues
        ? static_cast<unsigned long long>(actual) < static_cast<unsigned long long>(threshold)
        : actual < threshold;
    const bool equal = actual == threshold;
    if (((compare & Greater) && greater) || ((compare & Smaller) && smaller) || ((compare & OrEqual) && equal))
        return;
    failBegin(line);
    print(" Expected ");
    printNumber(actual, style);
    // The wording follows the Greater bit alone. A mask with neither direction set reads "less
    // than".
    print((compare & Greater) ? " to be greater than " : " to be less than ");
    if (compare & OrEqual)
        print("or equal to ");
    printNumber(threshold, style);
    failEnd(msg);
}

// Only bits inside mask are compared, and both sides print as Hex32, so differing bits above 31
// fail but do not show. Example: mask 0x0F, expected ~0, actual 0x1E prints Expected 0x0000000F
// Was 0x0000000E.
inline void assertBits(unsigned long long mask, unsigned long long expected, unsigned long long actual,
                       const char *msg, int line)
{
    if ((expected & mask) == (actual & mask))
        return;
    failBegin(line);
    print(" Expected ");
    printNumber(static_cast<long long>(expected & mask), Style::Hex32);
    print(" Was ");
    printNumber(static_cast<long long>(actual & mask), Style::Hex32);
    failEnd(msg);
}

// Null prints as NULL without quotes, so it cannot be mistaken for the string "NULL".
inline void printQuoted(const char *s)
{
    if (!s) {
        print("NULL");
        return;
    }
    UNITY_OUTPUT_CHAR('"');
    print(s);
    UNITY_OUTPUT_CHAR('"');
}

// Two nulls count as equal. One null against a string fails without calling strcmp.
inline void assertStrings(const char *expected, const char *actual, const char *msg, int line)
{
    if (expected && actual && std::strcmp(expected, actual) == 0)
        return;
    if (!expected && !actual)
        return;
    failBegin(line);
    print(" Expected ");
    printQuoted(expected);
    print(" Was ");
    printQuoted(actual);
    failEnd(msg);
}

// Stops at the first differing byte and reports its index. A length of 0 passes without reading
// either pointer.
inline void assertMemory(const void *expected, const void *actual, size_t length, const char *msg, int line)
{
    const auto *e = static_cast<const unsigned char *>(expected);
    const auto *a = static_cast<const unsigned char *>(actual);
    for (size_t i = 0; i < length; ++i) {
        if (e[i] == a[i])
            continue;
        failBegin(line);
        print(" Memory Mismatch. Byte ");
        printNumber(static_cast<long long>(i), Style::Uint);
        print(" Expected ");
        printNumber(e[i], Style::Hex8);
        print(" Was ");
        printNumber(a[i], Style::Hex8);
        failEnd(msg);
    }
}

// NaN matches NaN, and equal infinities pass through ==. Otherwise a NaN difference fails, because
// a comparison with NaN is false.
inline void assertFloatWithin(double delta, double expected, double actual, const char *msg, int line)
{
    const bool same = expected == actual || (std::isnan(expected) && std::isnan(actual));
    if (same || std::fabs(actual - expected) <= delta)
        return;
    failBegin(line);
    print(" Expected ");
    printFloat(expected);
    print(" Was ");
    printFloat(actual);
    failEnd(msg);
}

// Passes when the pointer's nullness matches wantNull.
inline void assertNull(const void *p, bool wantNull, const char *msg, int line)
{
    if ((p == nullptr) == wantNull)
        return;
    failBegin(line);
    print(wantNull ? " Expected NULL" : " Expected Non-NULL");
    failEnd(msg);
}

// Compares element by element and reports the first mismatch by index, printing both values in the
// given style.
template <typename T>
inline void assertIntArrays(const T *expected, const T *actual, size_t count, Style style, const char *msg,
                            int line)
{
    for (size_t i = 0; i < count; ++i) {
        if (expected[i] == actual[i])
            continue;
        failBegin(line);
        print(" Element ");
        printNumber(static_cast<long long>(i), Style::Uint);
        print(" Expected ");
        printNumber(static_cast<long long>(expected[i]), style);
        print(" Was ");
        printNumber(static_cast<long long>(actual[i]), style);
        failEnd(msg);
    }
}

// Clears every counter and flag, so a second UNITY_BEGIN starts a fresh tally.
inline void begin(const char *file)
{
    state = State {};
    state.file = file;
}

// The per-test fields are set before setUp, so a failure inside setUp already prints the right
// name and is counted for this test.
inline void run(void (*test)(void), const char *name, int line)
{
    state.test = name;
    state.testLine = line;
    state.failed = false;
    state.ignored = false;
    ++state.tests;
    // The body runs only on the first, direct return. A longjmp from setUp or the test comes back
    // here with 1 and skips the rest.
    if (setjmp(state.abort) == 0) {
        if (setUp)
            setUp();
        test();
    }
    // Re-armed so that tearDown runs on every path, and a failure inside it ends only tearDown.
    if (setjmp(state.abort) == 0) {
        if (tearDown)
            tearDown();
    }
    // fail and ignore already printed their own line. Only a test with neither flag set gets a
    // PASS line here, with the RUN_TEST line number.
    if (state.ignored) {
        ++state.ignores;
    } else if (state.failed) {
        ++state.failures;
    } else {
        resultBegin(line);
        print("PASS");
        endLine();
    }
}

// Returns the failure count for UNITY_END. Ignored tests do not count as failures.
inline int end()
{
    endLine();
    print("-----------------------");
    endLine();
    printNumber(state.tests, Style::Uint);
    print(" Tests ");
    printNumber(state.failures, Style::Uint);
    print(" Failures ");
    printNumber(state.ignores, Style::Uint);
    print(" Ignored ");
    endLine();
    print(state.failures == 0 ? "OK" : "FAIL");
    endLine();
    return static_cast<int>(state.failures);
}

} // namespace velorin_unity

// __FILE__ expands where the macro is used, so results carry the sketch's file name.
#define UNITY_BEGIN() velorin_unity::begin(__FILE__)
#define UNITY_END() velorin_unity::end()
// #fn turns the function's name into the test name, and __LINE__ is the RUN_TEST line.
#define RUN_TEST(fn) velorin_unity::run(fn, #fn, __LINE__)

// Leaves the test with no flag set, so it counts as passed. tearDown still runs. This only works
// inside a test started by run().
#define TEST_PASS() std::longjmp(velorin_unity::state.abort, 1)
#define TEST_FAIL() velorin_unity::fail(nullptr, __LINE__)
#define TEST_FAIL_MESSAGE(m) velorin_unity::fail((m), __LINE__)
#define TEST_IGNORE() velorin_unity::ignore(nullptr, __LINE__)
#define TEST_IGNORE_MESSAGE(m) velorin_unity::ignore((m), __LINE__)
#define TEST_MESSAGE(m) velorin_unity::message((m), __LINE__)

#define TEST_ASSERT_MESSAGE(c, m) velorin_unity::assertTrue((c), (m), __LINE__)
// The default messages start with a space, so fail() adds none after the colon.
#define TEST_ASSERT(c) TEST_ASSERT_MESSAGE((c), " Expression Evaluated To FALSE")
#define TEST_ASSERT_TRUE(c) TEST_ASSERT_MESSAGE((c), " Expected TRUE Was FALSE")
#define TEST_ASSERT_TRUE_MESSAGE(c, m) TEST_ASSERT_MESSAGE((c), (m))
#define TEST_ASSERT_UNLESS(c) TEST_ASSERT_MESSAGE(!(c), " Expression Evaluated To TRUE")
#define TEST_ASSERT_FALSE(c) TEST_ASSERT_MESSAGE(!(c), " Expected FALSE Was TRUE")
#define TEST_ASSERT_FALSE_MESSAGE(c, m) TEST_ASSERT_MESSAGE(!(c), (m))
#define TEST_ASSERT_NULL(p) velorin_unity::assertNull((p), true, nullptr, __LINE__)
#define TEST_ASSERT_NULL_MESSAGE(p, m) velorin_unity::assertNull((p), true, (m), __LINE__)
#define TEST_ASSERT_NOT_NULL(p) velorin_unity::assertNull((p), false, nullptr, __LINE__)
#define TEST_ASSERT_NOT_NULL_MESSAGE(p, m) velorin_unity::assertNull((p), false, (m), __LINE__)

// Both sides pass through long long. The sized variants cast to their width first, so
// TEST_ASSERT_EQUAL_INT8(300, 44) passes, because (int8_t)300 is 44.
#define VELORIN_UNITY_EQ(e, a, style, m) \
    velorin_unity::assertEqual((long long)(e), (long long)(a), velorin_unity::Style::style, (m), __LINE__)
#define TEST_ASSERT_EQUAL(e, a) VELORIN_UNITY_EQ(e, a, Int, nullptr)
#define TEST_ASSERT_EQUAL_MESSAGE(e, a, m) VELORIN_UNITY_EQ(e, a, Int, m)
#define TEST_ASSERT_EQUAL_INT(e, a) VELORIN_UNITY_EQ((int)(e), (int)(a), Int, nullptr)
#define TEST_ASSERT_EQUAL_INT_MESSAGE(e, a, m) VELORIN_UNITY_EQ((int)(e), (int)(a), Int, m)
#define TEST_ASSERT_EQUAL_INT8(e, a) VELORIN_UNITY_EQ((int8_t)(e), (int8_t)(a), Int, nullptr)
#define TEST_ASSERT_EQUAL_INT16(e, a) VELORIN_UNITY_EQ((int16_t)(e), (int16_t)(a), Int, nullptr)
#define TEST_ASSERT_EQUAL_INT32(e, a) VELORIN_UNITY_EQ((int32_t)(e), (int32_t)(a), Int, nullptr)
#define TEST_ASSERT_EQUAL_INT64(e, a) VELORIN_UNITY_EQ((int64_t)(e), (int64_t)(a), Int, nullptr)
// (unsigned)-1 widens to 4294967295, not -1, and prints that way.
#define TEST_ASSERT_EQUAL_UINT(e, a) VELORIN_UNITY_EQ((unsigned)(e), (unsigned)(a), Uint, nullptr)
#define TEST_ASSERT_EQUAL_UINT_MESSAGE(e, a, m) VELORIN_UNITY_EQ((unsigned)(e), (unsigned)(a), Uint, m)
#define TEST_ASSERT_EQUAL_UINT8(e, a) VELORIN_UNITY_EQ((uint8_t)(e), (uint8_t)(a), Uint, nullptr)
#define TEST_ASSERT_EQUAL_UINT16(e, a) VELORIN_UNITY_EQ((uint16_t)(e), (uint16_t)(a), Uint, nullptr)
#define TEST_ASSERT_EQUAL_UINT32(e, a) VELORIN_UNITY_EQ((uint32_t)(e), (uint32_t)(a), Uint, nullptr)
#define TEST_ASSERT_EQUAL_UINT64(e, a) VELORIN_UNITY_EQ((uint64_t)(e), (uint64_t)(a), Uint, nullptr)
// The hex variants pass values uncast, so narrowed() does the masking:
// TEST_ASSERT_EQUAL_HEX8(0x1FF, 0xFF) passes.
#define TEST_ASSERT_EQUAL_HEX(e, a) VELORIN_UNITY_EQ(e, a, Hex32, nullptr)
#define TEST_ASSERT_EQUAL_HEX8(e, a) VELORIN_UNITY_EQ(e, a, Hex8, nullptr)
#define TEST_ASSERT_EQUAL_HEX8_MESSAGE(e, a, m) VELORIN_UNITY_EQ(e, a, Hex8, m)
#define TEST_ASSERT_EQUAL_HEX16(e, a) VELORIN_UNITY_EQ(e, a, Hex16, nullptr)
#define TEST_ASSERT_EQUAL_HEX32(e, a) VELORIN_UNITY_EQ(e, a, Hex32, nullptr)
#define TEST_ASSERT_EQUAL_HEX32_MESSAGE(e, a, m) VELORIN_UNITY_EQ(e, a, Hex32, m)
#define TEST_ASSERT_EQUAL_HEX64(e, a) VELORIN_UNITY_EQ(e, a, Hex64, nullptr)
// Always compared as Int at full 64-bit width.
#define TEST_ASSERT_NOT_EQUAL(e, a) \
    velorin_unity::assertNotEqual((long long)(e), (long long)(a), velorin_unity::Style::Int, nullptr, __LINE__)
#define TEST_ASSERT_NOT_EQUAL_MESSAGE(e, a, m) \
    velorin_unity::assertNotEqual((long long)(e), (long long)(a), velorin_unity::Style::Int, (m), __LINE__)

#define VELORIN_UNITY_WITHIN(d, e, a, style, m)                                                      \
    velorin_unity::assertWithin((unsigned long long)(d), (long long)(e), (long long)(a),              \
                                velorin_unity::Style::style, (m), __LINE__)
#define TEST_ASSERT_INT_WITHIN(d, e, a) VELORIN_UNITY_WITHIN(d, e, a, Int, nullptr)
#define TEST_ASSERT_INT_WITHIN_MESSAGE(d, e, a, m) VELORIN_UNITY_WITHIN(d, e, a, Int, m)
// Only e and a are cast to 32 bits, not the delta.
#define TEST_ASSERT_INT32_WITHIN(d, e, a) VELORIN_UNITY_WITHIN(d, (int32_t)(e), (int32_t)(a), Int, nullptr)
#define TEST_ASSERT_UINT_WITHIN(d, e, a) VELORIN_UNITY_WITHIN(d, e, a, Uint, nullptr)
#define TEST_ASSERT_UINT_WITHIN_MESSAGE(d, e, a, m) VELORIN_UNITY_WITHIN(d, e, a, Uint, m)
#define TEST_ASSERT_UINT32_WITHIN(d, e, a) VELORIN_UNITY_WITHIN(d, (uint32_t)(e), (uint32_t)(a), Uint, nullptr)

// The threshold comes first and actual second, as in assertCompare, so GREATER_THAN(5, x) checks x
// > 5.
#define VELORIN_UNITY_CMP(t, a, how, style, m)                                                        \
    velorin_unity::assertCompare((long long)(t), (long long)(a), (how), velorin_unity::Style::style, (m), \
                                 __LINE__)
#define TEST_ASSERT_GREATER_THAN(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Greater, Int, nullptr)
#define TEST_ASSERT_GREATER_THAN_INT(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Greater, Int, nullptr)
#define TEST_ASSERT_GREATER_THAN_UINT(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Greater, Uint, nullptr)
#define TEST_ASSERT_GREATER_THAN_MESSAGE(t, a, m) VELORIN_UNITY_CMP(t, a, velorin_unity::Greater, Int, m)
#define TEST_ASSERT_LESS_THAN(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller, Int, nullptr)
#define TEST_ASSERT_LESS_THAN_INT(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller, Int, nullptr)
#define TEST_ASSERT_LESS_THAN_UINT(t, a) VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller, Uint, nullptr)
#define TEST_ASSERT_LESS_THAN_MESSAGE(t, a, m) VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller, Int, m)
#define TEST_ASSERT_GREATER_OR_EQUAL(t, a) \
    VELORIN_UNITY_CMP(t, a, velorin_unity::Greater | velorin_unity::OrEqual, Int, nullptr)
#define TEST_ASSERT_GREATER_OR_EQUAL_UINT(t, a) \
    VELORIN_UNITY_CMP(t, a, velorin_unity::Greater | velorin_unity::OrEqual, Uint, nullptr)
#define TEST_ASSERT_LESS_OR_EQUAL(t, a) \
    VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller | velorin_unity::OrEqual, Int, nullptr)
#define TEST_ASSERT_LESS_OR_EQUAL_UINT(t, a) \
    VELORIN_UNITY_CMP(t, a, velorin_unity::Smaller | velorin_unity::OrEqual, Uint, nullptr)

// All three are widened to unsigned long long before masking.
#define TEST_ASSERT_BITS(mask, e, a) \
    velorin_unity::assertBits((unsigned long long)(mask), (unsigned long long)(e), (unsigned long long)(a), nullptr, __LINE__)
// Expected is all ones, so every bit in mask must be set in a.
#define TEST_ASSERT_BITS_HIGH(mask, a) TEST_ASSERT_BITS((mask), ~0ULL, (a))
#define TEST_ASSERT_BITS_LOW(mask, a) TEST_ASSERT_BITS((mask), 0ULL, (a))
// A single-bit mask. A bit above 31 is compared but does not appear in the Hex32 output.
#define TEST_ASSERT_BIT_HIGH(bit, a) TEST_ASSERT_BITS(1ULL << (bit), ~0ULL, (a))
#define TEST_ASSERT_BIT_LOW(bit, a) TEST_ASSERT_BITS(1ULL << (bit), 0ULL, (a))

#define TEST_ASSERT_EQUAL_STRING(e, a) velorin_unity::assertStrings((e), (a), nullptr, __LINE__)
#define TEST_ASSERT_EQUAL_STRING_MESSAGE(e, a, m) velorin_unity::assertStrings((e), (a), (m), __LINE__)
// The byte count n comes last, and the first mismatch is reported with its offset.
#define TEST_ASSERT_EQUAL_MEMORY(e, a, n) velorin_unity::assertMemory((e), (a), (n), nullptr, __LINE__)
#define TEST_ASSERT_EQUAL_MEMORY_MESSAGE(e, a, n, m) velorin_unity::assertMemory((e), (a), (n), (m), __LINE__)
// Pinned to int and uint8_t, so the pointers must have exactly those element types.
#define TEST_ASSERT_EQUAL_INT_ARRAY(e, a, n) \
    velorin_unity::assertIntArrays<int>((e), (a), (n), velorin_unity::Style::Int, nullptr, __LINE__)
#define TEST_ASSERT_EQUAL_UINT8_ARRAY(e, a, n) \
    velorin_unity::assertIntArrays<uint8_t>((e), (a), (n), velorin_unity::Style::Uint, nullptr, __LINE__)

// Floats: equal within 1e-5 of the expected value (1e-12 for doubles), the framework's default precision.
#define TEST_ASSERT_FLOAT_WITHIN(d, e, a) \
    velorin_unity::assertFloatWithin((double)(float)(d), (double)(float)(e), (double)(float)(a), nullptr, __LINE__)
// Each argument is rounded to float first, so precision beyond float is lost before comparing.
#define TEST_ASSERT_FLOAT_WITHIN_MESSAGE(d, e, a, m) \
    velorin_unity::assertFloatWithin((double)(float)(d), (double)(float)(e), (double)(float)(a), (m), __LINE__)
// The delta scales with the expected value: e = 100 allows 0.001. With e = 0 the delta is 0, so
// only an exact match passes.
#define TEST_ASSERT_EQUAL_FLOAT(e, a) \
    TEST_ASSERT_FLOAT_WITHIN(std::fabs((float)(e)) * 0.00001f, (e), (a))
#define TEST_ASSERT_EQUAL_FLOAT_MESSAGE(e, a, m) \
    TEST_ASSERT_FLOAT_WITHIN_MESSAGE(std::fabs((float)(e)) * 0.00001f, (e), (a), (m))
// No float rounding here; the values are compared as doubles.
#define TEST_ASSERT_DOUBLE_WITHIN(d, e, a) \
    velorin_unity::assertFloatWithin((double)(d), (double)(e), (double)(a), nullptr, __LINE__)
#define TEST_ASSERT_EQUAL_DOUBLE(e, a) TEST_ASSERT_DOUBLE_WITHIN(std::fabs((double)(e)) * 1e-12, (e), (a))
