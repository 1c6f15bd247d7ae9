#include "host/windows/device_names.h"

#include <array>

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr std::array<std::string_view, 6> kDeviceNames{"CON", "PRN",    "AUX",
                                                       "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices{"COM", "LPT"};
constexpr std::array<std::string_view, 2> kDeviceNamespaces{"\\\\.\\", "\\\\?\\"};
// Windows takes the superscript digits for ports too: COM¹, LPT² and so on, here in UTF-8.
constexpr std::array<std::string_view, 12> kDeviceNumbers{
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};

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
        if (!equalIgnoringAsciiCase(last.substr(0, device.size()), device)) {
            continue;
        }
        for (const std::string_view number : kDeviceNumbers) {
            if (last.size() == device.size() + number.size() && last.ends_with(number)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace touchlog
