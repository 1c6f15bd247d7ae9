// Names as the DOS host hands them to INT 21h, and what it makes of the answers: the refusals of
// names that are no disk file's, the canonical name (TRUENAME) that tells files apart, and the
// attributes that refuse a file. A name is held in place, in a buffer of DOS's longest path: the
// host takes no memory, so no call of it can run out of any.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "failure/failure.h"
#include "host/dos/dos_calls.h"
#include "host/file_system.h"

namespace touchlog {

/// A name as DOS takes it, with its zero byte.
struct DosPath {
    DosPath() { bytes[0] = '\0'; }

    std::array<char, 128> bytes;  // up to the zero byte after `length`; beyond it, anything
    std::size_t length = 0;

    const char* c_str() const { return bytes.data(); }
    std::string_view view() const { return {bytes.data(), length}; }
    friend bool operator==(const DosPath& left, const DosPath& right) {
        return left.view() == right.view();
    }
};

/// The failure of a call that DOS refused, at the location.
[[noreturn]] void raiseDosResult(DosResult result, Location location);

/// The result where it is one, or the failure that it stands for.
DosResult orRaise(DosResult result, Location location);

/// Refuses as access denied, with the cause.
[[noreturn]] void raiseAccessDenied(Location location, Cause cause);

/// The name as DOS takes it, ASCIZ: a device's name (CON, NUL, LPT1, ...) is refused as access
/// denied, and a name that DOS cannot take as one file's (empty, with a zero byte, a wildcard or
/// longer than a DOS path) as a bad file name, before anything is asked of DOS.
DosPath dosName(std::string_view name, Location location);

/// The same for a name that is to be opened, but for devices: once a name is open DOS tells a
/// device from a file itself (4400h), every device that a driver installed among them, before
/// anything is read or written (DosOpenFiles::adopt).
DosPath nameToOpen(std::string_view name, Location location);

/// TRUENAME (60h): the name's canonical form, which is the same for every way of writing it
/// (drive, folders, . and .., case). Failure where DOS cannot make one.
DosPath canonicalName(DosCalls& calls, const DosPath& name, Location location);

/// The identity of a file by its canonical name: its drive, and a hash of the name that two names
/// share only by the rarest chance.
FileIdentity identityOf(std::string_view canonical);

/// The folder of a canonical name, or nothing where it is the drive's root, which has no
/// attributes of its own to ask for.
std::optional<DosPath> folderOf(std::string_view canonical);

/// Refuses a folder or a volume label as access denied; and, unless `readOnlyWillDo`, a file with
/// the read-only attribute too.
void refuseUnlessPlainFile(std::uint16_t attributes, bool readOnlyWillDo, Location location);

/// A DOS date and time as a count that grows with them, for a file's version.
std::int64_t countOf(DosStamp stamp);

}  // namespace touchlog
