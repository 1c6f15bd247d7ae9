#include <cstdlib>
#include <new>

#include "failure/memory_check.h"

namespace touchlog {
namespace {

void* reserve = nullptr;

// Where the runtime has no memory left for an exception either, throwing one would end the
// process at once, without a failure line. The allocation fails as it would have; what it
// throws, and what that turns into, take the memory given back.
void giveBackReserve() {
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool keepMemoryForFailures(std::size_t size) {
    reserve = std::malloc(size);
    if (reserve == nullptr) {
        return false;
    }
    std::set_new_handler(giveBackReserve);
    return true;
}

}  // namespace touchlog
