// The BIOS's tick count (0040:006Ch, 18.2 a second since midnight), which DOSBox keeps with the
// emulated machine's time: what runs in the emulated CPU and what DOSBox does for it count alike.
#pragma once

#include <cstdint>

inline std::uint32_t biosTicks() {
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
    return ticks;
}
