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

bool statusOf(const HostPath& host, LastLink link, struct stat& status) {
    if (host.linkStatus && (link == LastLink::Keep || !S_ISLNK(host.linkStatus->st_mode))) {
        status = *host.linkStatus;
        return true;
    }
    const int result = link == LastLink::Follow ? ::stat(host.path.c_str(), &status)
                                                : ::lstat(host.path.c_str(), &status);
    return result == 0;
}

[[noreturn]] void raiseNameError(int errnoValue, const HostPath& host, Location location) {
    if (errnoValue == ENOENT && !host.folderExists) {
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    raiseErrno(errnoValue, location);
}

[[noreturn]] void raiseNoFollowError(int errnoValue, const HostPath& host, Location location) {
    struct stat status;
    if (errnoValue == ELOOP && ::lstat(host.path.c_str(), &status) == 0 &&
        S_ISLNK(status.st_mode)) {
        raiseErrno(EACCES, location);
    }
    raiseNameError(errnoValue, host, location);
}

void refuseFolderName(const HostPath& host, Location location) {
    if (!host.namesFolder) {
        return;
    }
    struct stat status;
    if (::stat(host.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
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
