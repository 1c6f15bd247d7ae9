#include "host/windows/windows_errors.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace touchlog {
namespace {

constexpr std::uint32_t LAST_DOS_ERROR = 18;
constexpr std::uint32_t FIRST_DEVICE_ERROR = 19;  // ERROR_WRITE_PROTECT, device error 0
constexpr std::uint32_t LAST_DEVICE_ERROR = 34;   // ERROR_WRONG_DISK, device error 15

struct ErrorRow {
    std::uint32_t error;
    Fault fault;
};

// Win32 codes that DOS did not have, beside the DOS code or fault that means the same thing.
constexpr std::array<ErrorRow, 8> kWindowsOnlyErrors{{
    {ERROR_OUTOFMEMORY, dosFault(DosError::NotEnoughMemory)},
    {ERROR_NO_SYSTEM_RESOURCES, dosFault(DosError::NotEnoughMemory)},
    {ERROR_HANDLE_DISK_FULL, diskFullFault()},
    {ERROR_DISK_FULL, diskFullFault()},
    {ERROR_BAD_NETPATH, dosFault(DosError::PathNotFound)},
    {ERROR_BAD_PATHNAME, dosFault(DosError::PathNotFound)},
    {ERROR_FILENAME_EXCED_RANGE, dosFault(DosError::PathNotFound)},
    {ERROR_DIRECTORY, dosFault(DosError::PathNotFound)},
}};

// What Windows, Wine and the file systems answer to a call or a class of information they lack.
constexpr std::array<std::uint32_t, 3> kMissingCallErrors{
    ERROR_INVALID_FUNCTION,
    ERROR_NOT_SUPPORTED,
    ERROR_INVALID_PARAMETER,
};

}  // namespace

Fault faultForWindowsError(std::uint32_t error) {
    for (const ErrorRow& row : kWindowsOnlyErrors) {
        if (row.error == error) {
            return row.fault;
        }
    }
    if (error >= 1 && error <= LAST_DOS_ERROR) {
        return {FaultKind::Dos, static_cast<std::uint16_t>(error)};
    }
    if (error >= FIRST_DEVICE_ERROR && error <= LAST_DEVICE_ERROR) {
        return {FaultKind::Device, static_cast<std::uint16_t>(error - FIRST_DEVICE_ERROR)};
    }
    return unknownFault();
}

void raiseLastError(Location location) {
    raiseFault(faultForWindowsError(GetLastError()), location);
}

bool lastErrorIsMissingCall() {
    const DWORD error = GetLastError();
    return std::find(kMissingCallErrors.begin(), kMissingCallErrors.end(), error) !=
           kMissingCallErrors.end();
}

void raiseLastReplaceError(Location location) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        raiseFault(deviceFault(DeviceError::SharingViolation), location);
    }
    raiseFault(faultForWindowsError(error), location);
}

}  // namespace touchlog
