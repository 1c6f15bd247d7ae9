// 64-bit division and shifts at run time, against the compiler's own constant folding: each
// operand goes through a volatile, so that the division is made by the runtime's __udivdi3 and
// the others, and the expected value is computed while compiling.
#include <array>
#include <cstdint>

#include "checks.h"

extern "C" {
std::uint64_t __lshrdi3(std::uint64_t value, int shift);
std::uint64_t __ashldi3(std::uint64_t value, int shift);
std::int64_t __ashrdi3(std::int64_t value, int shift);
}

namespace touchlog::proof {
namespace {

template <typename Number>
Number atRunTime(Number value) {
    volatile Number kept = value;
    return kept;
}

struct Division {
    std::int64_t dividend;
    std::int64_t divisor;
};

constexpr std::array<Division, 12> DIVISIONS{{
    {0, 1},
    {1'000'000'000'000, 10},
    {-1'000'000'000'001, 10},
    {1'000'000'000'001, -7},
    {-9'223'372'036'854'775'807, -3},
    {9'223'372'036'854'775'807, 4'294'967'296},
    {0x123456789ABCDEF0, 0x0FEDCBA987},
    {5, 0x100000000},
    {0x1FFFFFFFF, 0xFFFFFFFF},
    {4'294'967'295, 4'294'967'295},
    {-4'294'967'296, 65'536},
    {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF},
}};

struct Expected {
    std::int64_t quotient;
    std::int64_t remainder;
    std::uint64_t unsignedQuotient;
    std::uint64_t unsignedRemainder;
};

constexpr auto EXPECTED = [] {
    std::array<Expected, DIVISIONS.size()> expected{};
    for (std::size_t index = 0; index < DIVISIONS.size(); ++index) {
        const auto [dividend, divisor] = DIVISIONS[index];
        const auto unsignedDividend = static_cast<std::uint64_t>(dividend);
        const auto unsignedDivisor = static_cast<std::uint64_t>(divisor);
        expected[index] = {dividend / divisor, dividend % divisor,
                           unsignedDividend / unsignedDivisor, unsignedDividend % unsignedDivisor};
    }
    return expected;
}();

constexpr std::array<int, 8> SHIFTS{0, 1, 7, 31, 32, 33, 48, 63};
constexpr std::uint64_t SHIFTED = 0x8123456789ABCDEF;

}  // namespace

void checkDivision(Report& report, Context&) {
    for (std::size_t index = 0; index < DIVISIONS.size(); ++index) {
        const std::int64_t dividend = atRunTime(DIVISIONS[index].dividend);
        const std::int64_t divisor = atRunTime(DIVISIONS[index].divisor);
        const auto unsignedDividend = atRunTime(static_cast<std::uint64_t>(dividend));
        const auto unsignedDivisor = atRunTime(static_cast<std::uint64_t>(divisor));
        const auto which = static_cast<std::int64_t>(index);
        report.expectEqual("the quotient", dividend / divisor, EXPECTED[index].quotient, which);
        report.expectEqual("the remainder", dividend % divisor, EXPECTED[index].remainder, which);
        report.expect(unsignedDividend / unsignedDivisor == EXPECTED[index].unsignedQuotient,
                      "the unsigned quotient", which);
        report.expect(unsignedDividend % unsignedDivisor == EXPECTED[index].unsignedRemainder,
                      "the unsigned remainder", which);
    }
}

void checkShifts(Report& report, Context&) {
    for (const int shift : SHIFTS) {
        const int amount = atRunTime(shift);
        report.expect(__lshrdi3(SHIFTED, amount) == SHIFTED >> shift, "a logical right shift by",
                      shift);
        report.expect(__ashldi3(SHIFTED, amount) == SHIFTED << shift, "a left shift by", shift);
        report.expect(__ashrdi3(static_cast<std::int64_t>(SHIFTED), amount) ==
                          static_cast<std::int64_t>(SHIFTED) >> shift,
                      "an arithmetic right shift by", shift);
    }
}

}  // namespace touchlog::proof
