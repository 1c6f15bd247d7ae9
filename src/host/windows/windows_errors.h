// How the errors that Win32 calls report are told in the program's own terms. Win32's error codes
// 1 to 18 are the DOS error codes, and 19 to 34 are the DOS device error codes 0 to 15.
#pragma once

#include <cstdint>

#include "failure/failure.h"

namespace touchlog {

/// The fault that a GetLastError code stands for at the step of the location.
Fault faultForWindowsError(std::uint32_t error, Location location);

/// Throws the Failure that the last error of the calling thread stands for at the location.
[[noreturn]] void raiseLastError(Location location);

/// True when the last error says that the system or the volume has no such call (Windows before
/// 10, Wine, a FAT volume), rather than that it refused what was asked.
bool lastErrorIsMissingCall();

}  // namespace touchlog
