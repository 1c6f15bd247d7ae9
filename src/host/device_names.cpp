#include "host/device_names.h"

#include <array>

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr std::array<std::string_view, 6> kDeviceNames{"CON", "PRN",    "AUX",
                                                       "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices{"COM", "LPT"};
// Windows takes the superscript digits for ports too: COM¹, LPT² and so on, here in UTF-8.
constexpr std::array<std::string_view, 12> kDeviceNumbers{
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};
// The shares of a server that are its named pipes and mailslots rather than folders of a disk.
constexpr std::array<std::string_view, 3> kNetworkDeviceShares{"PIPE", "MAILSLOT", "IPC$"};
// The one spelling in which \\?\ hands the rest of the name to the system untouched.
constexpr std::string_view VERBATIM_PREFIX = "\\\\?\\";
constexpr std::string_view VERBATIM_NETWORK = "UNC\\";

constexpr bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

constexpr bool isAsciiLetter(char c) {
    return asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z';
}

// Windows drops the blanks and dots at the end of a part of a path.
std::string_view trimmedPart(std::string_view part) {
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) {
        part.remove_suffix(1);
    }
    return part;
}

// A network path, given without its leading separators: server, share, and what lies on it.
bool isNetworkDevice(std::string_view serverAndShare) {
    const std::size_t separator = serverAndShare.find_first_of("\\/");
    if (separator == std::string_view::npos) {
        return false;
    }
    std::string_view share = serverAndShare.substr(separator + 1);
    share = trimmedPart(share.substr(0, share.find_first_of("\\/")));
    for (const std::string_view device : kNetworkDeviceShares) {
        if (equalIgnoringAsciiCase(share, device)) {
            return true;
        }
    }
    return false;
}

// \\.\ and \\?\ in any spelling of the separators open the device namespace, and so does \??\.
// Of those names, only the untouched ones of a drive (\\?\C:\...) and of a network share
// (\\?\UNC\server\share\...) lead to files; every other one may name a pipe, a port or a volume.
bool leadsIntoDeviceNamespace(std::string_view name) {
    const bool localDevice = name.size() >= 3 && isSeparator(name[0]) && isSeparator(name[1]) &&
                             (name[2] == '.' || name[2] == '?') &&
                             (name.size() == 3 || isSeparator(name[3]));
    if (localDevice) {
        if (!name.starts_with(VERBATIM_PREFIX)) {
            return true;
        }
        const std::string_view rest = name.substr(VERBATIM_PREFIX.size());
        if (rest.size() >= 3 && isAsciiLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\') {
            return false;
        }
        if (equalIgnoringAsciiCase(rest.substr(0, VERBATIM_NETWORK.size()), VERBATIM_NETWORK)) {
            return isNetworkDevice(rest.substr(VERBATIM_NETWORK.size()));
        }
        return true;
    }
    if (name.size() >= 4 && isSeparator(name[0]) && name[1] == '?' && name[2] == '?' &&
        isSeparator(name[3])) {
        return true;
    }
    return name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1]) &&
           isNetworkDevice(name.substr(2));
}

}  // namespace

bool isDeviceName(std::string_view name) {
    if (leadsIntoDeviceNamespace(name)) {
        return true;
    }
    const std::size_t separator = name.find_last_of("\\/");
    std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    if (last.size() >= 2 && last[1] == ':') {
        last.remove_prefix(2);  // a drive without a folder, as in C:NUL
    }
    // Windows ignores an extension, a colon and trailing blanks after a device's name.
    last = trimmedPart(last.substr(0, last.find_first_of(".:")));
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
