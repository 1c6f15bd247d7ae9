#include "host/posix/drive_map.h"

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr char DRIVE_COLON = ':';
constexpr char ENTRY_SEPARATOR = ';';
constexpr char FOLDER_START = '=';
constexpr char HOST_ROOT = '/';
constexpr std::string_view DRIVE_NAMES = "A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:P:Q:R:S:T:U:V:W:X:Y:Z:";
constexpr std::size_t DRIVE_NAME_LENGTH = 2;

std::optional<std::size_t> driveLetter(char c) {
    const char upper = asciiUpper(c);
    if (upper < 'A' || upper > 'Z') {
        return std::nullopt;
    }
    return static_cast<std::size_t>(upper - 'A');
}

}  // namespace

std::optional<std::size_t> driveOf(std::string_view name) {
    if (name.size() < DRIVE_NAME_LENGTH || name[1] != DRIVE_COLON) {
        return std::nullopt;
    }
    return driveLetter(name[0]);
}

std::string_view driveName(std::size_t drive) {
    return DRIVE_NAMES.substr(drive * DRIVE_NAME_LENGTH, DRIVE_NAME_LENGTH);
}

std::optional<DriveMap> parseDriveMap(std::string_view text, std::string_view& bad) {
    DriveMap map;
    while (!text.empty()) {
        const std::size_t end = text.find(ENTRY_SEPARATOR);
        const std::string_view entry = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (entry.empty()) {
            continue;
        }
        const std::optional<std::size_t> drive = driveLetter(entry[0]);
        // An absolute folder only: a relative one would depend on where the run was started.
        if (!drive || entry.size() < 3 || entry[1] != FOLDER_START || entry[2] != HOST_ROOT ||
            !map.folders[*drive].empty()) {
            bad = entry;
            return std::nullopt;
        }
        map.folders[*drive] = entry.substr(2);
    }
    return map;
}

}  // namespace touchlog
