#include "host/windows/device_names.h"

#include <array>

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr std::array<std::string_view, 6> kDeviceNames{"CON", "PRN",    "AUX",
                                                       "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices{"COM", "LPT"};
constexpr std::array<std::string_view, 2> kDeviceNamespaces{"\\\\.\\", "\\\\?\\"};

}  // namespace

bool isDeviceName(std::string_view name) {
    for (const std::string_view prefix : kDeviceNamespaces) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    const std::size_t separator = name.find_last_of("\\/");
    std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    if (last.size() >= 2 && last[1] == ':') {
        last.remove_prefix(2);  // a drive without a folder, as in C:NUL
    }
    // Windows ignores an extension, a colon and trailing blanks after a device's name.
    last = last.substr(0, last.find_first_of(".:"));
    while (!last.empty() && last.back() == ' ') {
        last.remove_suffix(1);
    }
    for (const std::string_view device : kDeviceNames) {
        if (equalIgnoringAsciiCase(last, device)) {
            return true;
        }
    }
    for (const std::string_view device : kNumberedDevices) {
        if (last.size() == device.size() + 1 && equalIgnoringAsciiCase(last.substr(0, 3), device) &&
            last.back() >= '1' && last.back() <= '9') {
            return true;
        }
    }
    return false;
}

}  // namespace touchlog
