// How the errors that POSIX calls report are told in the program's own terms.
#pragma once

#include "failure/failure.h"

namespace touchlog {

/// The fault that an errno value stands for; one that no table names is an unknown fault.
Fault faultForErrno(int errnoValue);

/// Throws the Failure that the errno value stands for at the location.
[[noreturn]] void raiseErrno(int errnoValue, Location location);

}  // namespace touchlog
