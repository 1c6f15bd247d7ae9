// TICKS: writes the BIOS's tick count (bios_ticks.h) on standard output, for timing the programs
// run between two of its lines in one DOSBox start.
#include <array>
#include <charconv>

#include "bios_ticks.h"
#include "host/dos/dos_calls.h"

extern "C" int dosMain(const char*, unsigned) {
    const std::uint32_t ticks = biosTicks();
    std::array<char, 16> digits{};
    char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2, ticks).ptr;
    *end++ = '\r';
    *end++ = '\n';
    touchlog::dosCalls().write(touchlog::STANDARD_OUTPUT, digits.data(),
                               static_cast<std::uint16_t>(end - digits.data()));
    return 0;
}
