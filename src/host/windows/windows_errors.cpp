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
constexpr auto WINDOWS_ONLY_ERRORS = std::to_array<ErrorRow>({
    {ERROR_OUTOFMEMORY, dosFault(DosError::NotEnoughMemory)},
    {ERROR_NO_SYSTEM_RESOURCES, dosFault(DosError::NotEnoughMemory)},
    {ERROR_HANDLE_DISK_FULL, diskFullFault()},
    {ERROR_DISK_FULL, diskFullFault()},
    {ERROR_BAD_NETPATH, dosFault(DosError::PathNotFound)},
    {ERROR_BAD_PATHNAME, dosFault(DosError::PathNotFound)},
    {ERROR_FILENAME_EXCED_RANGE, dosFault(DosError::PathNotFound)},
    {ERROR_DIRECTORY, dosFault(DosError::PathNotFound)},
});

struct StepRow {
    std::uint32_t error;
    Location step;
    Fault fault;
};

// Codes that mean something else at one step. When the copy takes the log's name, the log is
// writable and its folder took the copy, so a refusal of access there is a program that holds
// the log in a way that keeps it from being replaced: what Windows says then, and what Wine says
// for any program that holds it.
constexpr auto ERRORS_AT_STEPS = std::to_array<StepRow>({
    {ERROR_ACCESS_DENIED, Location::LogReplace, deviceFault(DeviceError::SharingViolation)},
});

// What Windows, Wine and the file systems answer to a call or a class of information they lack.
constexpr auto MISSING_CALL_ERRORS = std::to_array<std::uint32_t>({
    ERROR_INVALID_FUNCTION,
    ERROR_NOT_SUPPORTED,
    ERROR_INVALID_PARAMETER,
});

}  // namespace

Fault faultForWindowsError(std::uint32_t error, Location location) {
    for (const StepRow& row : ERRORS_AT_STEPS) {
        if (row.error == error && row.step == location) {
            return row.fault;
        }
    }
    for (const ErrorRow& row : WINDOWS_ONLY_ERRORS) {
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
    raiseFault(faultForWindowsError(GetLastError(), location), location);
}

bool lastErrorIsMissingCall() {
    const DWORD error = GetLastError();
    return std::find(MISSING_CALL_ERRORS.begin(), MISSING_CALL_ERRORS.end(), error) !=
           MISSING_CALL_ERRORS.end();
}

}  // namespace touchlog
