// A program too large for one of its segments, to be refused by the link: with
// OVERSIZED_CODE, 70 000 bytes placed in .text; with OVERSIZED_DATA, as many of initialized data;
// with neither, nothing large (the heap is made too large by its target instead).
#include "runtime/dos/dos_start.h"

#if defined(OVERSIZED_CODE)
[[gnu::section(".text.oversized"), gnu::used]] const char oversized[70000] = {1};
#elif defined(OVERSIZED_DATA)
[[gnu::used]] char oversized[70000] = {1};
#endif

// Read, so that the link keeps it whatever it makes of a section that nothing names.
extern "C" int dosMain(const char*, unsigned length) {
#if defined(OVERSIZED_CODE) || defined(OVERSIZED_DATA)
    return oversized[length % sizeof oversized];
#else
    return static_cast<int>(length) * 0;
#endif
}
