// Acting with the rights of the log's owner, so that the new log is the board's as before and
// what the log names reaches only what the board's own user could reach: the superuser takes the
// owner's identity, as a log rotation tool's "su" does, and anyone else must be the owner.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// When the process runs as the superuser and the file belongs to another user, takes that
/// user's identity for good (the user, the file's group as the primary one, and the user's own
/// groups as the user database knows them) and gives up every capability. A file whose group is
/// not one of the owner's, or whose owner the database does not know, is refused as access
/// denied first, as the owner's own run would refuse it. A file of the superuser's own is left to
/// the superuser, but only where no one else may write it (no group or other write bit): such a
/// file is refused as access denied. Anyone else may act only on a file of its own whose group it
/// is in, since only then can it give the new log the file's owner and group: any other file is
/// refused as access denied. Throws std::bad_alloc.
void actAsOwner(PosixCalls& calls, const struct stat& file, Location location);

}  // namespace touchlog
