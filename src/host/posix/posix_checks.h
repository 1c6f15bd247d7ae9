// What the POSIX host looks at before it acts on a name or a file, and the failures that those
// looks raise, in DOS terms.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"
#include "host/file_system.h"
#include "host/posix/path_walk.h"

namespace touchlog {

enum class Access { Read = 1, Write = 2 };

/// Throws access denied (75) at the location, with its cause.
[[noreturn]] void refuse(Cause cause, Location location);

/// The refusal that refuseUnlessPlainFile makes, with its cause.
[[noreturn]] void refuseAsNoPlainFile(const struct stat& status, Access access, Location location);

/// Refuses as access denied what DOS could not open as a disk file, or could not write to. Root
/// would be let through by the permission bits alone, so a file with no write bit is read-only.
inline void refuseUnlessPlainFile(const struct stat& status, Access access, Location location) {
    constexpr mode_t ANY_WRITE_PERMISSION = S_IWUSR | S_IWGRP | S_IWOTH;
    if (!S_ISREG(status.st_mode) ||
        (access == Access::Write && (status.st_mode & ANY_WRITE_PERMISSION) == 0)) {
        refuseAsNoPlainFile(status, access, location);
    }
}

/// True for two statuses of the same file.
inline bool isSameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Throws the failure of an error met with the name: a missing file in a missing folder is a
/// path that leads nowhere, and access denied says why where the walk tells it (another user's
/// file, a folder that may not be written, another file put in the place of the one looked at).
[[noreturn]] void raiseNameError(int error, const WalkEnd& walked, Location location);

/// Throws the failure of a walk that failed: with the step it refused, where it refused one.
[[noreturn]] void raiseWalkError(const WalkEnd& walked, Location location);

/// Throws the failure of a walk that could not reach the last part's folder: a refused step, a
/// drive that the map lacks (an invalid drive), a folder on the way that does not exist.
void refuseUnlessFolderReached(const WalkEnd& walked, Location location);

/// A name that ends in a separator means a folder, which is never opened or created as a file:
/// access denied when the folder (or a link) is there, a path that leads nowhere when it is not.
void refuseFolderName(const WalkEnd& walked, Location location);

/// The version that a status tells.
FileVersion versionFrom(const struct stat& status);

}  // namespace touchlog
