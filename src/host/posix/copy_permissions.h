// What the temporary log grants. While it is written, its owner alone may read and write it, so
// that a copy that a failure leaves behind grants no more than the run needed; once it is
// complete it gets everything that says who may use the log, so that the board goes on writing
// to its log exactly as before.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

constexpr mode_t OWN_COPY_MODE = 0600;

/// Refuses as access denied a file that belongs to another user than the one the run acts as.
void refuseUnlessOwnFile(const struct stat& status, Location location);

/// Leaves the open file, whose status is given, to its owner alone.
void keepToOwner(PosixCalls& calls, int fd, const struct stat& status, Location location);

/// Gives the open file the owner, the group, the permission bits and the access ACL of the open
/// file `from`, whose status is given. Asks the system only for what differs, so that a file
/// system that cannot change them, or keeps no ACLs, still works when nothing has to change.
/// Throws std::bad_alloc.
void giveSamePermissions(PosixCalls& calls, int fd, int from, const struct stat& fromStatus,
                         Location location);

}  // namespace touchlog
