// The 64-bit arithmetic that the compiler leaves to a library on a 32-bit CPU: division (file
// sizes and offsets printed in decimal) and, at -Oz, the shifts. Everything here is built from
// 32-bit operations only, since a 64-bit one written in C++ would call these very functions.
#include <bit>
#include <cstdint>

namespace {

struct Halves {
    std::uint32_t low;
    std::uint32_t high;
};

constexpr std::uint64_t joined(std::uint32_t high, std::uint32_t low) {
    return std::bit_cast<std::uint64_t>(Halves{low, high});
}

// The 386's DIVL: EDX:EAX divided by a 32-bit divisor, the quotient known to fit 32 bits.
std::uint32_t divideLong(std::uint32_t high, std::uint32_t low, std::uint32_t divisor,
                         std::uint32_t& remainder) {
    std::uint32_t quotient;
    asm("divl %[divisor]"
        : "=a"(quotient), "=d"(remainder)
        : "a"(low), "d"(high), [divisor] "rm"(divisor));
    return quotient;
}

std::uint64_t divideUnsigned(std::uint64_t dividend, std::uint64_t divisor,
                             std::uint64_t& remainder) {
    const Halves n = std::bit_cast<Halves>(dividend);
    const Halves d = std::bit_cast<Halves>(divisor);
    if (d.high == 0) {
        // Two DIVLs: the high half's remainder leads the low half, so each quotient fits.
        std::uint32_t rest;
        const std::uint32_t quotientHigh = divideLong(0, n.high, d.low, rest);
        const std::uint32_t quotientLow = divideLong(rest, n.low, d.low, rest);
        remainder = rest;
        return joined(quotientHigh, quotientLow);
    }
    // A divisor of 2^32 or more: rare here, so bit by bit, every shift by one place.
    std::uint64_t quotient = 0;
    std::uint64_t rest = 0;
    for (int bit = 0; bit < 64; ++bit) {
        rest = (rest << 1) | (dividend >> 63);
        dividend <<= 1;
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    remainder = rest;
    return quotient;
}

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

extern "C" {

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
    std::uint64_t rest;
    const std::uint64_t quotient = divideUnsigned(dividend, divisor, rest);
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
    std::uint64_t rest;
    return divideUnsigned(dividend, divisor, rest);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
    std::uint64_t rest;
    divideUnsigned(dividend, divisor, rest);
    return rest;
}

// Truncating division, as C++ defines it: the quotient's sign is the operands' signs combined,
// the remainder's the dividend's.
std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
    std::uint64_t rest;
    const std::uint64_t quotient = divideUnsigned(magnitude(dividend), magnitude(divisor), rest);
    return static_cast<std::int64_t>((dividend < 0) != (divisor < 0) ? 0 - quotient : quotient);
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
    std::uint64_t rest;
    divideUnsigned(magnitude(dividend), magnitude(divisor), rest);
    return static_cast<std::int64_t>(dividend < 0 ? 0 - rest : rest);
}

std::uint64_t __lshrdi3(std::uint64_t value, int shift) {
    const Halves v = std::bit_cast<Halves>(value);
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        return joined(0, v.high >> (shift - 32));
    }
    return joined(v.high >> shift, (v.low >> shift) | (v.high << (32 - shift)));
}

std::uint64_t __ashldi3(std::uint64_t value, int shift) {
    const Halves v = std::bit_cast<Halves>(value);
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        return joined(v.low << (shift - 32), 0);
    }
    return joined((v.high << shift) | (v.low >> (32 - shift)), v.low << shift);
}

std::int64_t __ashrdi3(std::int64_t value, int shift) {
    const Halves v = std::bit_cast<Halves>(value);
    const auto high = static_cast<std::int32_t>(v.high);
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        return static_cast<std::int64_t>(joined(static_cast<std::uint32_t>(high >> 31),
                                                static_cast<std::uint32_t>(high >> (shift - 32))));
    }
    return static_cast<std::int64_t>(joined(static_cast<std::uint32_t>(high >> shift),
                                            (v.low >> shift) | (v.high << (32 - shift))));
}
}
