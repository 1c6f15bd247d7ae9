// TICKS: writes the BIOS's tick count (0040:006Ch, 18.2 a second since midnight) on standard
// output, for timing the programs run between two of its lines in one DOSBox start. DOSBox keeps
// the count with the emulated machine's time, so it counts what runs in the emulated CPU and what
// DOSBox does for it alike.
#include <array>
#include <charconv>

#include "host/dos/dos_calls.h"

extern "C" int dosMain(const char*, unsigned) {
    std::uint32_t ticks;
    asm volatile(
        "push %%es\n\t"
        "movw $0x40, %%ax\n\t"
        "movw %%ax, %%es\n\t"
        "movl %%es:0x6C, %%eax\n\t"
        "pop %%es"
        : "=a"(ticks)
        :
        : "memory");
    std::array<char, 16> digits{};
    char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2, ticks).ptr;
    *end++ = '\r';
    *end++ = '\n';
    touchlog::dosCalls().write(touchlog::STANDARD_OUTPUT, digits.data(),
                               static_cast<std::uint16_t>(end - digits.data()));
    return 0;
}
