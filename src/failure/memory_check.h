// Names, paths and the list of open files take memory, and running out of it is a failure of the
// step that needed it: out of string space, at that step's location.
#pragma once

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

}  // namespace touchlog
