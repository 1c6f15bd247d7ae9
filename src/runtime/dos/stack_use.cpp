// The stack's peak, read from the fill that the start stub leaves in it: the lowest byte that
// differs from the fill is as deep as the stack went (a value that happens to equal the fill, at
// the very bottom of what was used, makes the peak look a few bytes lower).
#include "runtime/dos/dos_start.h"
#include "runtime/dos/memory_use.h"

namespace dos {

std::size_t stackSize() {
    return static_cast<std::size_t>(__stack_top - __stack_bottom);
}

std::size_t stackPeak() {
    const char* at = __stack_bottom;
    while (at < __stack_top && static_cast<unsigned char>(*at) == STACK_FILL) {
        ++at;
    }
    return static_cast<std::size_t>(__stack_top - at);
}

}  // namespace dos
