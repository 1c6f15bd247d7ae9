#include "host/windows/windows_file_checks.h"

#include <algorithm>

#include "host/windows/device_names.h"
#include "host/windows/windows_errors.h"

namespace touchlog {
namespace {

constexpr DWORD SHARE_EVERYTHING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD NO_ACCESS = 0;
// FILETIME counts 100 ns from 1601; the version counts nanoseconds from 1970, which fits.
constexpr std::uint64_t FILETIME_AT_1970 = 116444736000000000;
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;

// Names are bytes in the ANSI code page, whatever that is; the device names are told in UTF-8.
std::string utf8FromAnsi(std::string_view name) {
    const std::wstring wide = wideFromAnsi(name);
    const int wideSize = static_cast<int>(wide.size());
    const int utf8Size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(utf8Size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), utf8Size, nullptr, nullptr);
    return utf8;
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::int64_t nanosecondsOf(FILETIME time) {
    const std::uint64_t ticks = joined(time.dwHighDateTime, time.dwLowDateTime);
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(FILETIME_AT_1970)) *
           NANOSECONDS_PER_TICK;
}

// A file keeps its volume and number while it is open, and the name was found to lead to the log
// just before, so its size and date tell whether it changed.
void refuseUnlessSame(DWORD attributes, std::uint64_t size, FILETIME modified,
                      const FileVersion& copied, Location location) {
    refuseUnlessWritable(attributes, location);
    if (size != copied.size || nanosecondsOf(modified) != copied.modifiedNanoseconds) {
        raiseFailure(FailureNumber::InternalError, location, Cause::LogChanged, {});
    }
}

}  // namespace

std::wstring wideFromAnsi(std::string_view name) {
    const int size = static_cast<int>(name.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideSize, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), wideSize);
    return wide;
}

std::string folderOf(const std::string& name) {
    const std::size_t last = name.find_last_of("\\/");
    if (last == std::string::npos) {
        return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : ".";
    }
    return name.substr(0, last + 1);
}

void raiseAccessDenied(Location location, Cause cause) {
    raiseFailure(failureNumberFor(dosFault(DosError::AccessDenied)), location, cause, {});
}

void refuseUnlessPlainAttributes(DWORD attributes, Location location) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        raiseAccessDenied(location, Cause::Folder);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        raiseAccessDenied(location, Cause::Link);
    }
}

std::string fileName(std::string_view name, Location location) {
    if (isDeviceName(utf8FromAnsi(name))) {
        raiseAccessDenied(location, Cause::DeviceOrPipe);
    }
    const std::string path(name);
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            raiseAccessDenied(location, Cause::Folder);
        }
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    return path;
}

void refuseUnlessWritable(DWORD attributes, Location location) {
    refuseUnlessPlainAttributes(attributes, location);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        raiseAccessDenied(location, Cause::ReadOnly);
    }
}

void refuseUnlessWritableFile(const std::string& path, Location location) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        refuseUnlessWritable(attributes, location);
    }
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

FileVersion versionFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return FileVersion{
        .device = information.dwVolumeSerialNumber,
        .fileNumber = joined(information.nFileIndexHigh, information.nFileIndexLow),
        .size = joined(information.nFileSizeHigh, information.nFileSizeLow),
        .modifiedNanoseconds = nanosecondsOf(information.ftLastWriteTime),
    };
}

void refuseUnlessAsCopied(HANDLE log, const FileVersion& copied, Location location) {
    const BY_HANDLE_FILE_INFORMATION now = informationOf(log, location);
    refuseUnlessSame(now.dwFileAttributes, joined(now.nFileSizeHigh, now.nFileSizeLow),
                     now.ftLastWriteTime, copied, location);
}

void refuseUnlessAsCopied(const std::string& path, const FileVersion& copied, Location location) {
    WIN32_FILE_ATTRIBUTE_DATA now;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &now)) {
        raiseLastError(location);
    }
    refuseUnlessSame(now.dwFileAttributes, joined(now.nFileSizeHigh, now.nFileSizeLow),
                     now.ftLastWriteTime, copied, location);
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path,
                                                        Location location) {
    const HANDLE named =
        CreateFileA(path.c_str(), NO_ACCESS, SHARE_EVERYTHING, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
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

}  // namespace touchlog
