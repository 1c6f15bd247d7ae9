// The calls of the DOS host: every INT 21h function through which it reaches files, and the few
// BIOS video functions that draw the screen, go through one interface, handed to whoever needs
// them, as SQLite hands its VFS the table aSyscall[]. The host's own makes the calls themselves;
// a test hands in its own, to count them or to make any one of them fail.
//
// One convention, in the calls and in every helper that makes them: a result of 0 or more (a
// handle, a count, a position, attributes) is success, a negative one is failure:
//   -1 to -255      the DOS extended error code (INT 21h 59h) of the failure, negated;
//   -256 - code     a device fault that DOS reported to the INT 24h handler during the call, with
//                   the device's error code (dos_start.h); it wins over whatever the call itself
//                   reports, since the handler answered "fail" and the call did not happen.
// faultOf turns a failure into the program's Fault. The screen cannot fail: its calls have no
// result.
#pragma once

#include <array>
#include <cstdint>

#include "failure/failure.h"

namespace touchlog {

using DosResult = std::int32_t;
constexpr DosResult DEVICE_FAULT_RESULT = -256;

constexpr bool isDeviceFault(DosResult result) {
    return result <= DEVICE_FAULT_RESULT;
}
constexpr DosResult deviceFaultResult(std::uint8_t code) {
    return DEVICE_FAULT_RESULT - code;
}

/// The result of a call from what it left: a device fault that the INT 24h handler saw during
/// it; the carry flag, which DOS sets on failure, with the extended error code (59h) then; AX.
constexpr DosResult resultOfCall(bool deviceFaultSeen, std::uint8_t deviceCode, bool carry,
                                 std::uint16_t extendedError, std::uint16_t ax) {
    if (deviceFaultSeen) {
        return deviceFaultResult(deviceCode);
    }
    return carry ? -static_cast<DosResult>(extendedError) : static_cast<DosResult>(ax);
}

/// The extended error codes that are not among failure.h's DosErrors but that the calls meet.
enum class DosExtendedError : std::uint16_t {
    CriticalErrorFirst = 19,  // 19 + a device error code, to 34: a device fault DOS reported
    LockViolation = 33,  // among them: a region that another program has locked
    CriticalErrorLast = 34,
    DiskFull = 39,
    FileExists = 80,
    FailOnCriticalError = 83,
};

/// The program's Fault for a failed call: device faults, and the extended errors that stand for
/// them, as Device; disk full as DiskFull; any other code as Dos, with its number.
constexpr Fault faultOf(DosResult result) {
    if (isDeviceFault(result)) {
        return {FaultKind::Device, static_cast<std::uint16_t>(DEVICE_FAULT_RESULT - result)};
    }
    const auto code = static_cast<std::uint16_t>(-result);
    constexpr auto first = static_cast<std::uint16_t>(DosExtendedError::CriticalErrorFirst);
    constexpr auto last = static_cast<std::uint16_t>(DosExtendedError::CriticalErrorLast);
    if (code >= first && code <= last) {
        return {FaultKind::Device, static_cast<std::uint16_t>(code - first)};
    }
    if (code == static_cast<std::uint16_t>(DosExtendedError::DiskFull)) {
        return diskFullFault();
    }
    return {FaultKind::Dos, code};
}

enum class DosAccess : std::uint8_t { Read = 0x00, Write = 0x01, ReadWrite = 0x02 };
enum class DosSharing : std::uint8_t {
    Compatibility = 0x00,
    DenyAll = 0x10,
    DenyWrite = 0x20,
    DenyRead = 0x30,
    DenyNone = 0x40,
};
enum class DosSeekFrom : std::uint8_t { Start = 0, Current = 1, End = 2 };

/// File attributes (INT 21h 43h), as bits.
enum DosAttribute : std::uint16_t {
    ReadOnlyAttribute = 0x01,
    HiddenAttribute = 0x02,
    SystemAttribute = 0x04,
    VolumeLabelAttribute = 0x08,
    FolderAttribute = 0x10,
    ArchiveAttribute = 0x20,
};

/// A file's date and time as DOS keeps them: time hhhhhmmmmmmsssss (seconds halved), date
/// yyyyyyymmmmddddd (years from 1980).
struct DosStamp {
    std::uint16_t time;
    std::uint16_t date;
    friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

/// What a directory search (4Eh) tells of an entry.
struct DosEntry {
    std::uint8_t attributes;
    DosStamp stamp;
    std::uint32_t size;
};

/// The bit of 4400h's device information that tells a device from a disk file.
constexpr std::uint16_t DEVICE_INFORMATION_IS_DEVICE = 0x80;

constexpr std::uint16_t STANDARD_OUTPUT = 1;
constexpr std::uint16_t STANDARD_ERROR = 2;

/// A fully qualified name (TRUENAME) and a current folder (47h), each with its zero byte.
using DosPathBuffer = std::array<char, 128>;
using DosFolderBuffer = std::array<char, 64>;

/// Each method is the DOS function it names, its result as the convention above says. Names are
/// ASCIZ. The open files are private to the program (no child inherits them).
class DosCalls {
  public:
    virtual ~DosCalls() = default;

    /// 30h: major version * 256 + minor. Cannot fail.
    virtual DosResult version() = 0;

    /// 3Dh: a handle.
    virtual DosResult open(const char* name, DosAccess access, DosSharing sharing) = 0;
    /// 5Bh: a handle of a new file, open for reading and writing; an existing file is refused
    /// (80, file exists) and left as it is.
    virtual DosResult createNew(const char* name, std::uint16_t attributes) = 0;
    /// 3Fh: the count read, 0 at the file's end.
    virtual DosResult read(std::uint16_t handle, void* buffer, std::uint16_t size) = 0;
    /// 40h: the count written; short of `size` when the disk is full. A size of 0 sets the file's
    /// size to the current position.
    virtual DosResult write(std::uint16_t handle, const void* bytes, std::uint16_t size) = 0;
    /// 42h: the new position from the file's start.
    virtual std::int64_t seek(std::uint16_t handle, std::int32_t offset, DosSeekFrom from) = 0;
    /// 68h: the file's buffers written to the disk and its directory entry updated.
    virtual DosResult commit(std::uint16_t handle) = 0;
    /// 3Eh.
    virtual DosResult close(std::uint16_t handle) = 0;

    /// 41h.
    virtual DosResult remove(const char* name) = 0;
    /// 56h: an existing target is refused (5, access denied); across drives too (17).
    virtual DosResult rename(const char* from, const char* to) = 0;
    /// 4300h: the attributes.
    virtual DosResult attributes(const char* name) = 0;
    /// 4301h.
    virtual DosResult setAttributes(const char* name, std::uint16_t attributes) = 0;
    /// 5700h.
    virtual DosResult fileStamp(std::uint16_t handle, DosStamp& stamp) = 0;
    /// 5701h.
    virtual DosResult setFileStamp(std::uint16_t handle, DosStamp stamp) = 0;
    /// 60h: the name's canonical form (drive, root, every . and .. resolved, capitals); the
    /// result is its length.
    virtual DosResult trueName(const char* name, DosPathBuffer& canonical) = 0;
    /// 4Eh, with the program's own transfer area: the first entry that the name (no wildcards)
    /// finds among the files, folders, hidden and system files.
    virtual DosResult findEntry(const char* name, DosEntry& entry) = 0;
    /// 4400h: the device information word of the handle.
    virtual DosResult deviceInformation(std::uint16_t handle) = 0;
    /// 5Ch: the bytes from `offset` locked (or unlocked) against other programs; where no SHARE
    /// is loaded DOS answers 1, invalid function.
    virtual DosResult lockRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length,
                                 bool lock) = 0;
    /// 19h: the current drive, 0 for A. Cannot fail.
    virtual DosResult currentDrive() = 0;
    /// 47h: the current folder of the drive (0 the current one, 1 A, ...), without drive and
    /// leading backslash; the result is its length.
    virtual DosResult currentFolder(std::uint8_t drive, DosFolderBuffer& folder) = 0;
    /// 59h: the extended error code of the last call that failed. Cannot fail.
    virtual DosResult extendedError() = 0;

    /// INT 10h on the active page: rows and columns count from 0. 03h: the cursor as
    /// row * 256 + column.
    virtual std::uint16_t cursorPosition() = 0;
    /// 02h.
    virtual void placeCursor(std::uint8_t row, std::uint8_t column) = 0;
    /// 09h: the character in the attribute at the cursor, which stays where it is.
    virtual void writeCharacter(char character, std::uint8_t attribute) = 0;
    /// 06h: the window's rows moved up by `lines` (0: the window blanked), the rows that come in
    /// blank in the attribute.
    virtual void scrollUp(std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                          std::uint8_t right, std::uint8_t lines, std::uint8_t attribute) = 0;
};

/// The calls of this host.
DosCalls& dosCalls();

}  // namespace touchlog
