#include "host/windows/windows_identity.h"

#include "host/ascii.h"
#include "host/windows/windows_errors.h"
#include "host/windows/windows_names.h"

namespace touchlog {
namespace {

constexpr DWORD SHARE_EVERYTHING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD NO_ACCESS = 0;
// FILETIME counts 100 ns from 1601; the version counts nanoseconds from 1970, which fits.
constexpr std::uint64_t FILETIME_AT_1970 = 116444736000000000;
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;

}  // namespace

bool isRunName(const std::string& path, const std::optional<BY_HANDLE_FILE_INFORMATION>& named,
               std::span<const std::string_view> runNames, Location location) {
    for (const std::string_view runName : runNames) {
        if (runName.empty()) {
            continue;
        }
        try {
            const std::string runPath = fileName(runName, location);
            const std::optional<BY_HANDLE_FILE_INFORMATION> run = informationOf(runPath, location);
            if (named || run ? named && run && isSameFile(*named, *run)
                             : equalIgnoringAsciiCase(fullPathOf(path), fullPathOf(runPath))) {
                return true;
            }
        } catch (const Failure&) {
            // A run's file that cannot be looked at fails the run before any record.
        }
    }
    return false;
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::int64_t nanosecondsOf(FILETIME time) {
    const std::uint64_t ticks = joined(time.dwHighDateTime, time.dwLowDateTime);
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(FILETIME_AT_1970)) *
           NANOSECONDS_PER_TICK;
}

bool isSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, Location location) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        raiseLastError(location);
    }
    return information;
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path,
                                                        Location location) {
    const HANDLE named =
        CreateFileA(path.c_str(), NO_ACCESS, SHARE_EVERYTHING, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        // A name that leads nowhere is no file; one that cannot be looked at is refused, as on
        // the other hosts.
        const FailureNumber number =
            failureNumberFor(faultForWindowsError(GetLastError(), location));
        if (number != FailureNumber::FileNotFound && number != FailureNumber::PathNotFound) {
            raiseLastError(location);
        }
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(named, &information);
    const DWORD error = GetLastError();
    CloseHandle(named);  // opened without any access, only to be looked at
    if (!known) {
        SetLastError(error);
        raiseLastError(location);
    }
    return information;
}

FileVersion versionFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return FileVersion{
        .identity = {.volume = information.dwVolumeSerialNumber,
                     .file = joined(information.nFileIndexHigh, information.nFileIndexLow)},
        .size = joined(information.nFileSizeHigh, information.nFileSizeLow),
        .modifiedNanoseconds = nanosecondsOf(information.ftLastWriteTime),
    };
}

}  // namespace touchlog
