#include "host/windows/windows_names.h"

#include <windows.h>

#include <algorithm>

#include "host/device_names.h"
#include "host/windows/windows_checks.h"

namespace touchlog {
namespace {

constexpr std::string_view SEPARATORS = "\\/";
constexpr std::string_view CURRENT_FOLDER = ".";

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

}  // namespace

std::wstring wideFromAnsi(std::string_view name) {
    const int size = static_cast<int>(name.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideSize, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), wideSize);
    return wide;
}

std::string fullPathOf(const std::string& name) {
    const DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return name;
    }
    std::string full(size, '\0');
    const DWORD length = GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return name;
    }
    full.resize(length);
    return full;
}

std::string folderOf(const std::string& name) {
    const std::size_t last = name.find_last_of(SEPARATORS);
    if (last == std::string::npos) {
        return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : std::string(CURRENT_FOLDER);
    }
    return name.substr(0, last + 1);
}

std::string fileName(std::string_view name, Location location) {
    if (isDeviceName(utf8FromAnsi(name))) {
        raiseAccessDenied(location, Cause::DeviceOrPipe);
    }
    const std::string path(name);
    if (!path.empty() && SEPARATORS.find(path.back()) != std::string_view::npos) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            raiseAccessDenied(location, Cause::Folder);
        }
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    return path;
}

}  // namespace touchlog
