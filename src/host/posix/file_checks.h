// What the POSIX host looks at before it acts on a name or a file, and the failures that those
// looks raise, in DOS terms.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"
#include "host/file_system.h"
#include "host/posix/dos_names.h"

namespace touchlog {

enum class Access { Read = 1, Write = 2 };
enum class LastLink { Follow = 1, Keep = 2 };

/// Refuses as access denied what DOS could not open as a disk file, or could not write to. Root
/// would be let through by the permission bits alone, so a file with no write bit is read-only.
void refuseUnlessPlainFile(const struct stat& status, Access access, Location location);

/// True for two statuses of the same file.
bool isSameInode(const struct stat& a, const struct stat& b);

/// The status of what the name leads to, or with LastLink::Keep of a link in its last part
/// itself; false with errno set when there is none.
bool statusOf(const HostPath& host, LastLink link, struct stat& status);

/// Throws the failure of an error met with the name: a missing file in a missing folder is a
/// path that leads nowhere.
[[noreturn]] void raiseNameError(int errnoValue, const HostPath& host, Location location);

/// The same for an open that follows no link in its last part, which fails with ELOOP on one:
/// the name is there and may not be used, which is access denied.
[[noreturn]] void raiseNoFollowError(int errnoValue, const HostPath& host, Location location);

/// A name that ends in a separator means a folder, which is never opened or created as a file:
/// access denied when the folder is there, a path that leads nowhere when it is not.
void refuseFolderName(const HostPath& host, Location location);

/// The version that a status tells.
FileVersion versionFrom(const struct stat& status);

}  // namespace touchlog
