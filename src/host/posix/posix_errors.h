// How the errors that POSIX calls report are told in the program's own terms. A failed call's
// result is its errno made negative (posix_calls.h).
#pragma once

#include "failure/failure.h"

namespace touchlog {

/// The fault that a failed call's result stands for; one that no table names is an unknown fault.
Fault faultForError(int error);

/// Throws the Failure that a failed call's result stands for at the location.
[[noreturn]] void raiseError(int error, Location location);

/// The result of a call that succeeded, as it is; the Failure of one that failed, thrown at the
/// location.
template <typename Result>
Result orRaise(Result result, Location location) {
    if (result < 0) {
        raiseError(static_cast<int>(result), location);
    }
    return result;
}

}  // namespace touchlog
