#include "host/dos/dos_names.h"

#include "host/device_names.h"

namespace touchlog {
namespace {

constexpr char FOLDER_SEPARATOR = '\\';
constexpr std::size_t ROOT_LENGTH = 3;                     // "C:\"
constexpr std::uint64_t HASH_START = 0xCBF29CE484222325u;  // FNV-1a, 64 bits
constexpr std::uint64_t HASH_FACTOR = 0x100000001B3u;

// The longest path that DOS takes, without its zero byte.
constexpr std::size_t MAX_DOS_PATH = sizeof(DosPath::bytes) - 1;

DosPath pathOf(std::string_view name) {
    DosPath path;
    path.length = name.copy(path.bytes.data(), MAX_DOS_PATH);
    path.bytes[path.length] = '\0';
    return path;
}

// One look at each byte: a name is looked at once a record, and string_view's search for a set of
// bytes makes a call for each byte, which DOS's CPU feels.
bool hasNoDiskName(std::string_view name) {
    if (name.empty() || name.size() > MAX_DOS_PATH) {
        return true;
    }
    for (const char byte : name) {
        if (byte == '\0' || byte == '*' || byte == '?') {
            return true;
        }
    }
    return false;
}

}  // namespace

void raiseDosResult(DosResult result, Location location) {
    raiseFault(faultOf(result), location);
}

DosResult orRaise(DosResult result, Location location) {
    if (result < 0) {
        raiseDosResult(result, location);
    }
    return result;
}

void raiseAccessDenied(Location location, Cause cause) {
    raiseFailure(failureNumberFor(dosFault(DosError::AccessDenied)), location, cause, {});
}

DosPath dosName(std::string_view name, Location location) {
    if (isDeviceName(name)) {
        raiseAccessDenied(location, Cause::DeviceOrPipe);
    }
    return nameToOpen(name, location);
}

DosPath nameToOpen(std::string_view name, Location location) {
    if (hasNoDiskName(name)) {
        raiseFailure(FailureNumber::BadFileName, location);
    }
    return pathOf(name);
}

DosPath canonicalName(DosCalls& calls, const DosPath& name, Location location) {
    DosPathBuffer canonical;
    const DosResult length = orRaise(calls.trueName(name.c_str(), canonical), location);
    return pathOf(std::string_view(canonical.data(), static_cast<std::size_t>(length)));
}

FileIdentity identityOf(std::string_view canonical) {
    std::uint64_t hash = HASH_START;
    for (const char byte : canonical) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * HASH_FACTOR;
    }
    const std::uint64_t drive = canonical.empty() ? 0 : static_cast<unsigned char>(canonical[0]);
    return {drive, hash};
}

std::optional<DosPath> folderOf(std::string_view canonical) {
    const std::size_t separator = canonical.rfind(FOLDER_SEPARATOR);
    if (separator == std::string_view::npos || separator < ROOT_LENGTH) {
        return std::nullopt;
    }
    return pathOf(canonical.substr(0, separator));
}

void refuseUnlessPlainFile(std::uint16_t attributes, bool readOnlyWillDo, Location location) {
    if ((attributes & (FolderAttribute | VolumeLabelAttribute)) != 0) {
        raiseAccessDenied(location, Cause::Folder);
    }
    if (!readOnlyWillDo && (attributes & ReadOnlyAttribute) != 0) {
        raiseAccessDenied(location, Cause::ReadOnly);
    }
}

std::int64_t countOf(DosStamp stamp) {
    return static_cast<std::int64_t>(stamp.date) << 16 | stamp.time;
}

}  // namespace touchlog
