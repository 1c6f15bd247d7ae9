// Names, paths and the list of open files take memory, and running out of it is a failure of the
// step that needed it: out of string space, at that step's location. Raising that failure takes
// memory too, so some is kept aside for it.
#pragma once

#include <cstddef>
#include <new>

#include "failure/failure.h"

namespace touchlog {

/// Runs the body; std::bad_alloc from it becomes failure 14 at the location.
template <typename Body>
auto withMemoryCheck(Location location, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        raiseFailure(FailureNumber::OutOfStringSpace, location);
    }
}

/// Keeps memory aside for the failure that running out of memory raises: once an allocation
/// fails, the memory is given back before std::bad_alloc is thrown, so that the exception, the
/// failure and its line can still be made. Called once, before anything else is allocated, with
/// the size that the host chose (FAILURE_RESERVE_SIZE); false when even that memory cannot be
/// had.
bool keepMemoryForFailures(std::size_t size);

}  // namespace touchlog
