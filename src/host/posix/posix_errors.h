// How the errors that POSIX calls report are told in the program's own terms. A failed call's
// result is its errno made negative (posix_calls.h).
#pragma once

#include <array>
#include <cerrno>

#include "failure/failure.h"

namespace touchlog {

struct ErrnoRow {
    int errnoValue;
    Fault fault;
};

// Each POSIX error that the host's calls can meet, beside the DOS error or device fault that means
// the same thing; an error of no row is an internal error. A missing file in a missing folder is
// told apart from a plain missing file where the name is resolved.
constexpr auto ERRNO_FAULTS = std::to_array<ErrnoRow>({
    {ENOENT, dosFault(DosError::FileNotFound)},
    {ENOTDIR, dosFault(DosError::PathNotFound)},
    {ENAMETOOLONG, dosFault(DosError::PathNotFound)},
    {ELOOP, dosFault(DosError::PathNotFound)},
    {EMFILE, dosFault(DosError::TooManyOpenFiles)},
    {ENFILE, dosFault(DosError::TooManyOpenFiles)},
    {EACCES, dosFault(DosError::AccessDenied)},
    {EPERM, dosFault(DosError::AccessDenied)},
    {EISDIR, dosFault(DosError::AccessDenied)},
    {ETXTBSY, dosFault(DosError::AccessDenied)},
    {ENOMEM, dosFault(DosError::NotEnoughMemory)},
    {EXDEV, dosFault(DosError::NotSameDevice)},
    {EBADF, dosFault(DosError::InvalidHandle)},
    {ESTALE, dosFault(DosError::InvalidHandle)},  // a file of a network share that went away
    {EINVAL, dosFault(DosError::InvalidFunction)},
    {ENOSYS, dosFault(DosError::InvalidFunction)},
    {EOPNOTSUPP, dosFault(DosError::InvalidFunction)},
    {EFAULT, dosFault(DosError::InvalidData)},
    {EOVERFLOW, dosFault(DosError::InvalidData)},
    {ERANGE, dosFault(DosError::InvalidData)},
    {EWOULDBLOCK, deviceFault(DeviceError::LockViolation)},  // a lock or lease held by another
    {EBUSY, deviceFault(DeviceError::SharingViolation)},     // a file that the system holds
    {ENOLCK, deviceFault(DeviceError::LockViolation)},       // no lock can be had at all
    {EROFS, deviceFault(DeviceError::WriteProtected)},
    {EIO, deviceFault(DeviceError::ReadFault)},  // a read or write fault of the medium
    {ENXIO, deviceFault(DeviceError::DriveNotReady)},
    {ENODEV, deviceFault(DeviceError::DriveNotReady)},
    {ENOMEDIUM, deviceFault(DeviceError::DriveNotReady)},
    {EMEDIUMTYPE, deviceFault(DeviceError::UnknownMediaType)},
    {ENOSPC, diskFullFault()},
    {EDQUOT, diskFullFault()},
    {EFBIG, diskFullFault()},
    // DOS had no word for these.
    {EEXIST, unknownFault()},
    {EINTR, unknownFault()},
    {EPIPE, unknownFault()},
    {EMLINK, unknownFault()},
    {ETIMEDOUT, unknownFault()},
});


/// The fault that a failed call's result stands for; one that no table names is an unknown fault.
Fault faultForError(int error);

/// Throws the Failure that a failed call's result stands for at the location.
[[noreturn]] void raiseError(int error, Location location);

/// The result of a call that succeeded, as it is; the Failure of one that failed, thrown at the
/// location.
template <typename Result>
Result orRaise(Result result, Location location) {
    if (result < 0) {
        raiseError(static_cast<int>(result), location);
    }
    return result;
}

}  // namespace touchlog
