#include "host/posix/file_checks.h"

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t ANY_WRITE_PERMISSION = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

void refuseUnlessPlainFile(const struct stat& status, Access access, Location location) {
    const bool readOnly = (status.st_mode & ANY_WRITE_PERMISSION) == 0;
    if (!S_ISREG(status.st_mode) || (access == Access::Write && readOnly)) {
        raiseErrno(EACCES, location);
    }
}

bool isSameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void raiseNameError(int errnoValue, const Walked& walked, Location location) {
    if (errnoValue == ENOENT && !walked.folderExists) {
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    raiseErrno(errnoValue, location);
}

void refuseUnlessFolderReached(const Walked& walked, Location location) {
    if (walked.error != 0) {
        raiseErrno(walked.error, location);
    }
    if (!walked.folderExists) {
        raiseNameError(ENOENT, walked, location);
    }
}

void refuseFolderName(const Walked& walked, Location location) {
    if (!walked.namesFolder) {
        return;
    }
    const bool there =
        walked.status && (S_ISDIR(walked.status->st_mode) || S_ISLNK(walked.status->st_mode));
    if (there) {
        raiseErrno(EISDIR, location);
    }
    raiseFault(dosFault(DosError::PathNotFound), location);
}

FileVersion versionFrom(const struct stat& status) {
    constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
    return FileVersion{
        .device = static_cast<std::uint64_t>(status.st_dev),
        .fileNumber = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modifiedNanoseconds =
            status.st_mtim.tv_sec * NANOSECONDS_PER_SECOND + status.st_mtim.tv_nsec,
    };
}

}  // namespace touchlog
