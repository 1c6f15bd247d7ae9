#include "host/posix/posix_errors.h"

#include <array>
#include <cerrno>

namespace touchlog {
namespace {

struct ErrnoRow {
    int errnoValue;
    Fault fault;
};

// Each POSIX error beside the DOS error or device fault that means the same thing. A missing file
// in a missing folder is told apart from a plain missing file where the name is resolved.
constexpr std::array<ErrnoRow, 23> kErrnoTable{{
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
    {EWOULDBLOCK, deviceFault(DeviceError::LockViolation)},  // a lock or lease held by another
    {EROFS, deviceFault(DeviceError::WriteProtected)},
    {EIO, deviceFault(DeviceError::ReadFault)},  // a read or write fault of the medium
    {ENXIO, deviceFault(DeviceError::DriveNotReady)},
    {ENODEV, deviceFault(DeviceError::DriveNotReady)},
    {ENOMEDIUM, deviceFault(DeviceError::DriveNotReady)},
    {EMEDIUMTYPE, deviceFault(DeviceError::UnknownMediaType)},
    {ENOSPC, diskFullFault()},
    {EDQUOT, diskFullFault()},
    {EFBIG, diskFullFault()},
}};

}  // namespace

Fault faultForError(int error) {
    for (const ErrnoRow& row : kErrnoTable) {
        if (-row.errnoValue == error) {
            return row.fault;
        }
    }
    return unknownFault();
}

void raiseError(int error, Location location) {
    raiseFault(faultForError(error), location);
}

}  // namespace touchlog
