// The one way trouble travels through touchlog: an operation succeeds or throws a Failure. The run
// reports it and ends; only a failure that costs one record alone (--keep-going) is caught on the
// way, reported, and gone past, and a dry run tells of the failures it foresees.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "failure/locations.h"

namespace touchlog {

// The numbers shown on the failure line. The names are the classic runtime-error names that
// sysops know from the DOS days.
enum class FailureNumber : std::int16_t {
    OutOfMemory = 7,
    OutOfStringSpace = 14,
    OutOfPaper = 27,
    InternalError = 51,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    RenameAcrossDisks = 74,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

struct FailureMeaning {
    FailureNumber number;
    std::string_view words;
};

// What each failure number means, in the words of the manual's table, for the line that follows
// the failure line.
constexpr auto FAILURE_MEANINGS = std::to_array<FailureMeaning>({
    {FailureNumber::OutOfMemory, "out of memory"},
    {FailureNumber::OutOfStringSpace, "out of string space"},
    {FailureNumber::OutOfPaper, "out of paper"},
    {FailureNumber::InternalError, "internal error"},
    {FailureNumber::FileNotFound, "file not found"},
    {FailureNumber::DeviceIoError, "device I/O error"},
    {FailureNumber::DiskFull, "disk full"},
    {FailureNumber::InputPastEndOfFile, "input past end of file"},
    {FailureNumber::BadFileName, "bad file name"},
    {FailureNumber::TooManyFiles, "too many files"},
    {FailureNumber::PermissionDenied, "permission denied"},
    {FailureNumber::DiskNotReady, "disk not ready"},
    {FailureNumber::DiskMediaError, "disk media error"},
    {FailureNumber::RenameAcrossDisks, "rename across disks"},
    {FailureNumber::PathFileAccessError, "path/file access error"},
    {FailureNumber::PathNotFound, "path not found"},
});

// DOS error codes, as a file operation reports them: every code up to 18, the last of the codes
// that a file operation of DOS itself returns. Hosts report the codes of their own in these terms.
enum class DosError : std::uint16_t {
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    MemoryBlocksDestroyed = 7,
    NotEnoughMemory = 8,
    InvalidMemoryBlock = 9,
    InvalidEnvironment = 10,
    InvalidFormat = 11,
    InvalidAccessCode = 12,
    InvalidData = 13,
    Reserved = 14,
    InvalidDrive = 15,
    RemoveCurrentDirectory = 16,
    NotSameDevice = 17,
    NoMoreFiles = 18,
};

// Device error codes, as a critical-error report for a disk or another device gives them.
enum class DeviceError : std::uint16_t {
    WriteProtected = 0,
    UnknownUnit = 1,
    DriveNotReady = 2,
    UnknownCommand = 3,
    DataError = 4,
    BadRequestLength = 5,
    SeekError = 6,
    UnknownMediaType = 7,
    SectorNotFound = 8,
    PrinterOutOfPaper = 9,
    WriteFault = 10,
    ReadFault = 11,
    GeneralFailure = 12,
    SharingViolation = 13,
    LockViolation = 14,
    InvalidDiskChange = 15,
};

template <typename Code>
struct FailureRow {
    Code code;
    FailureNumber number;
};

// Each DOS error code beside the failure number that it stands for. A code of no row (above 18)
// is an internal error.
constexpr auto DOS_ERROR_NUMBERS = std::to_array<FailureRow<DosError>>({
    {DosError::InvalidFunction, FailureNumber::InternalError},
    {DosError::FileNotFound, FailureNumber::FileNotFound},
    {DosError::PathNotFound, FailureNumber::PathNotFound},
    {DosError::TooManyOpenFiles, FailureNumber::TooManyFiles},
    {DosError::AccessDenied, FailureNumber::PathFileAccessError},
    {DosError::InvalidHandle, FailureNumber::InternalError},
    {DosError::MemoryBlocksDestroyed, FailureNumber::InternalError},
    {DosError::NotEnoughMemory, FailureNumber::OutOfMemory},
    {DosError::InvalidMemoryBlock, FailureNumber::InternalError},
    {DosError::InvalidEnvironment, FailureNumber::InternalError},
    {DosError::InvalidFormat, FailureNumber::InternalError},
    {DosError::InvalidAccessCode, FailureNumber::InternalError},
    {DosError::InvalidData, FailureNumber::InternalError},
    {DosError::Reserved, FailureNumber::InternalError},
    {DosError::InvalidDrive, FailureNumber::FileNotFound},
    {DosError::RemoveCurrentDirectory, FailureNumber::PathFileAccessError},
    {DosError::NotSameDevice, FailureNumber::RenameAcrossDisks},
    {DosError::NoMoreFiles, FailureNumber::FileNotFound},
});

// Each device error code beside the failure number that it stands for; a code of no row is an
// internal error.
constexpr auto DEVICE_ERROR_NUMBERS = std::to_array<FailureRow<DeviceError>>({
    {DeviceError::WriteProtected, FailureNumber::PermissionDenied},
    {DeviceError::UnknownUnit, FailureNumber::DeviceIoError},
    {DeviceError::DriveNotReady, FailureNumber::DiskNotReady},
    {DeviceError::UnknownCommand, FailureNumber::InternalError},
    {DeviceError::DataError, FailureNumber::DiskMediaError},
    {DeviceError::BadRequestLength, FailureNumber::InternalError},
    {DeviceError::SeekError, FailureNumber::DiskMediaError},
    {DeviceError::UnknownMediaType, FailureNumber::DiskMediaError},
    {DeviceError::SectorNotFound, FailureNumber::DiskMediaError},
    {DeviceError::PrinterOutOfPaper, FailureNumber::OutOfPaper},
    {DeviceError::WriteFault, FailureNumber::DiskMediaError},
    {DeviceError::ReadFault, FailureNumber::DiskMediaError},
    {DeviceError::GeneralFailure, FailureNumber::DeviceIoError},
    {DeviceError::SharingViolation, FailureNumber::InternalError},
    {DeviceError::LockViolation, FailureNumber::InternalError},
    {DeviceError::InvalidDiskChange, FailureNumber::InternalError},
});

// What the host layer says went wrong in a call to the operating system, in the program's own
// terms. The host's own error codes never get further than the host layer.
enum class FaultKind : std::uint8_t {
    Dos = 1,       // code is a DosError
    Device = 2,    // code is a DeviceError; wins over anything the call itself reported
    DiskFull = 3,  // the medium or a limit took fewer bytes than it was given
    Unknown = 4,   // no table names it
};

struct Fault {
    FaultKind kind;
    std::uint16_t code;
};

constexpr Fault dosFault(DosError error) {
    return {FaultKind::Dos, static_cast<std::uint16_t>(error)};
}
constexpr Fault deviceFault(DeviceError error) {
    return {FaultKind::Device, static_cast<std::uint16_t>(error)};
}
constexpr Fault diskFullFault() {
    return {FaultKind::DiskFull, 0};
}
constexpr Fault unknownFault() {
    return {FaultKind::Unknown, 0};
}

// Why a step was refused, where the failure number alone leaves the sysop guessing: a file of
// another user, a link, a folder. The words are the manual's, so that a detail line can be
// looked up there.
enum class Cause : std::uint8_t {
    None = 0,
    OtherUsersLink = 1,
    OtherUsersFolder = 2,
    UnknownDrive = 3,
    NoCurrentDrive = 4,
    NotTheOwner = 5,
    GroupNotTheOwners = 6,
    UnknownOwner = 7,
    OtherNames = 8,
    AnotherFileInPlace = 9,
    Folder = 10,
    Link = 11,
    DeviceOrPipe = 12,
    ReadOnly = 13,
    OtherUsersFile = 14,
    FolderNotWritable = 15,
    LinkToNothing = 16,
    KernelFileSystem = 17,
    OtherUsersCopy = 18,
    HasOtherNames = 19,
    TheLogItself = 20,
    AnotherRun = 21,
    WriterArrived = 22,
    LogChanged = 23,
    FolderNotEntered = 24,
    NoNameToKeep = 25,
    NoLogNamed = 26,
    DriveNotServed = 27,
    LogOpenForWriting = 28,
    CopyOpenElsewhere = 29,
    CopyOpened = 30,
    LogUnderAnotherName = 31,
    RootsLogOthersMayWrite = 32,
};

struct CauseWords {
    Cause cause;
    std::string_view words;
};

constexpr auto CAUSE_WORDS = std::to_array<CauseWords>({
    {Cause::OtherUsersLink, "another user's link"},
    {Cause::OtherUsersFolder, "another user's folder"},
    {Cause::UnknownDrive, "a drive that TOUCHLOG_DRIVES lacks"},
    {Cause::NoCurrentDrive, "no current drive"},
    {Cause::NotTheOwner, "not the log's owner"},
    {Cause::GroupNotTheOwners, "a group that the log's owner is not in"},
    {Cause::UnknownOwner, "an owner that the user database does not know"},
    {Cause::OtherNames, "a file with other names, in a folder that others may write"},
    {Cause::AnotherFileInPlace, "another file put in its place"},
    {Cause::Folder, "a folder"},
    {Cause::Link, "a link"},
    {Cause::DeviceOrPipe, "a device or pipe"},
    {Cause::ReadOnly, "read-only"},
    {Cause::OtherUsersFile, "another user's file"},
    {Cause::FolderNotWritable, "a folder that the run's user may not write"},
    {Cause::LinkToNothing, "a link to nothing"},
    {Cause::KernelFileSystem, "a kernel file system"},
    {Cause::OtherUsersCopy, "another user's leftover copy"},
    {Cause::HasOtherNames, "a file with other names"},
    {Cause::TheLogItself, "the log itself"},
    {Cause::AnotherRun, "another run on this log, or on one that shares its temporary log"},
    {Cause::WriterArrived, "another program opened the log for writing"},
    {Cause::LogChanged, "the log changed during the run"},
    {Cause::FolderNotEntered, "a folder that the run's user may not enter"},
    {Cause::NoNameToKeep, "no free name to keep a leftover under"},
    {Cause::NoLogNamed, "no log named after the options"},
    {Cause::DriveNotServed, "a drive that neither TOUCHLOG_DRIVES nor a drive link serves"},
    {Cause::LogOpenForWriting, "another program has the log open for writing"},
    {Cause::CopyOpenElsewhere, "another program has the temporary log open"},
    {Cause::CopyOpened, "another program opened the temporary log"},
    {Cause::LogUnderAnotherName, "the log under another name"},
    {Cause::RootsLogOthersMayWrite, "a log of root's that others may write"},
});

// Room for what the host adds to a cause: the names and owners of the files concerned. A Failure
// is thrown where memory may have run out, so the text is carried in place, cut where it is long.
constexpr std::size_t MAX_ASIDE_LENGTH = 160;
static_assert(MAX_ASIDE_LENGTH <= UINT8_MAX);

struct Failure {
    FailureNumber number;
    Location location;
    Cause cause = Cause::None;
    std::uint8_t asideLength = 0;
    std::array<char, MAX_ASIDE_LENGTH> aside{};

    std::string_view asideText() const { return {aside.data(), asideLength}; }
};

/// The failure number that a fault reported by the operating system stands for.
FailureNumber failureNumberFor(Fault fault);

/// The words of FAILURE_MEANINGS for the number; those of an internal error for a number that
/// the program never raises.
std::string_view meaningOf(FailureNumber number);

/// Throws the Failure that a fault met at a location stands for.
[[noreturn]] void raiseFault(Fault fault, Location location);

/// Throws a Failure that an operation's own check found.
[[noreturn]] void raiseFailure(FailureNumber number, Location location);

/// The words of CAUSE_WORDS for the cause; empty for Cause::None.
std::string_view wordsOf(Cause cause);

/// Throws a Failure with its cause and the names that tell it apart; an aside longer than
/// MAX_ASIDE_LENGTH is cut there.
[[noreturn]] void raiseFailure(FailureNumber number, Location location, Cause cause,
                               std::string_view aside);

}  // namespace touchlog
