// The runtime's string-instruction memory functions against byte-by-byte loops, at every
// alignment of source and destination and at lengths around the double word, each in a buffer
// whose bytes around the range are checked too: a byte written outside it shows. A case of the
// comparisons is its row in their table.
#include <array>
#include <cstring>

#include "checks.h"

namespace touchlog::proof {
namespace {

constexpr std::size_t ROOM = 96;
using Buffer = std::array<unsigned char, ROOM>;
constexpr std::size_t MOST_LENGTH = 41;
constexpr std::size_t OFFSETS = 8;

Buffer pattern(unsigned seed) {
    Buffer bytes;
    for (std::size_t index = 0; index < ROOM; ++index) {
        bytes[index] = static_cast<unsigned char>(seed + index * 37);
    }
    return bytes;
}

// The loops that the functions must agree with; kept from being made library calls themselves.
[[gnu::noinline, clang::no_builtin]] void copyBytes(unsigned char* to, const unsigned char* from,
                                                    std::size_t size) {
    unsigned char staging[ROOM];
    for (std::size_t index = 0; index < size; ++index) {
        staging[index] = from[index];
    }
    for (std::size_t index = 0; index < size; ++index) {
        to[index] = staging[index];
    }
}

// A case of to, from and size, as one number: to * 10000 + from * 100 + size.
std::int64_t caseOf(std::size_t to, std::size_t from, std::size_t size) {
    return static_cast<std::int64_t>(to * 10000 + from * 100 + size);
}

}  // namespace

void checkCopies(Report& report, Context&) {
    const Buffer source = pattern(1);
    for (std::size_t to = 0; to < OFFSETS; ++to) {
        for (std::size_t from = 0; from < OFFSETS; ++from) {
            for (std::size_t size = 0; size <= MOST_LENGTH; ++size) {
                Buffer got = pattern(2);
                Buffer expected = got;
                std::memcpy(got.data() + to, source.data() + from, size);
                copyBytes(expected.data() + to, source.data() + from, size);
                if (!report.expect(got == expected, "memcpy", caseOf(to, from, size))) {
                    return;
                }
            }
        }
    }
}

// Both ways of overlapping: each pair of places within one buffer.
void checkMoves(Report& report, Context&) {
    for (std::size_t to = 0; to < OFFSETS * 2; ++to) {
        for (std::size_t from = 0; from < OFFSETS * 2; ++from) {
            for (std::size_t size = 0; size <= MOST_LENGTH; ++size) {
                Buffer got = pattern(3);
                Buffer expected = got;
                std::memmove(got.data() + to, got.data() + from, size);
                copyBytes(expected.data() + to, expected.data() + from, size);
                if (!report.expect(got == expected, "memmove", caseOf(to, from, size))) {
                    return;
                }
            }
        }
    }
}

void checkFills(Report& report, Context&) {
    for (std::size_t to = 0; to < OFFSETS; ++to) {
        for (std::size_t size = 0; size <= MOST_LENGTH; ++size) {
            Buffer got = pattern(4);
            Buffer expected = got;
            std::memset(got.data() + to, 0x1A5, size);  // only the low byte counts
            for (std::size_t index = 0; index < size; ++index) {
                expected[to + index] = 0xA5;
            }
            if (!report.expect(got == expected, "memset", caseOf(to, 0, size))) {
                return;
            }
        }
    }
}

struct Comparison {
    const char* first;
    const char* second;
    std::size_t size;
    int sign;
};

// Bytes of 80h and more compare above the others: they are unsigned.
constexpr std::array<Comparison, 7> COMPARISONS{{
    {"", "", 0, 0},
    {"abc", "abd", 3, -1},
    {"abd", "abc", 3, 1},
    {"abc", "abd", 2, 0},
    {"\x80", "\x7f", 1, 1},
    {"same bytes throughout, then \xff", "same bytes throughout, then \x01", 29, 1},
    {"x\x01", "x\xfe", 2, -1},
}};

void checkComparisons(Report& report, Context&) {
    for (std::size_t index = 0; index < COMPARISONS.size(); ++index) {
        const Comparison& c = COMPARISONS[index];
        const int result = std::memcmp(c.first, c.second, c.size);
        report.expectEqual("the sign of memcmp", (result > 0) - (result < 0), c.sign,
                           static_cast<std::int64_t>(index));
    }
}

void checkSearches(Report& report, Context&) {
    const char text[] = "find the \xff in here, and the end";
    const std::size_t size = sizeof text - 1;
    report.expect(std::memchr(text, 'f', size) == text, "memchr of the first byte");
    report.expect(std::memchr(text, 0xFF, size) == text + 9, "memchr of byte FFh given as 255");
    report.expect(std::memchr(text, -1, size) == text + 9, "memchr of byte FFh given as -1");
    report.expect(std::memchr(text, 'd', size) == text + 3, "memchr of a byte found twice");
    report.expect(std::memchr(text, 'd', 3) == nullptr, "memchr past its size");
    report.expect(std::memchr(text, 'q', size) == nullptr, "memchr of a byte not there");
    report.expect(std::memchr(text, 'f', 0) == nullptr, "memchr of nothing");
    report.expect(std::memchr(text + size - 1, 'd', 1) == text + size - 1,
                  "memchr of the last byte");
    static char longText[3001];
    std::memset(longText, 'x', 3000);
    report.expectEqual("strlen of 3000 bytes", static_cast<std::int64_t>(std::strlen(longText)),
                       3000);
    report.expectEqual("strlen of nothing", static_cast<std::int64_t>(std::strlen("")), 0);
    report.expectEqual("strcmp of names",
                       (std::strcmp("N8touchlog7FailureE", "N8touchlog7FailureX") < 0), 1);
}

}  // namespace touchlog::proof
