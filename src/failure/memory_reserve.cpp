#include <cstdlib>
#include <new>

#include "failure/memory_check.h"

namespace touchlog {
namespace {

// Far more than an exception and a Failure take, each about a hundred bytes with the runtime's
// own bookkeeping; small enough to be had while a tight limit still lets the program start.
constexpr std::size_t RESERVE_SIZE = 16 * 1024;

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

bool keepMemoryForFailures() {
    reserve = std::malloc(RESERVE_SIZE);
    if (reserve == nullptr) {
        return false;
    }
    std::set_new_handler(giveBackReserve);
    return true;
}

}  // namespace touchlog
