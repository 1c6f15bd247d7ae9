// Acting with the rights of the log's owner when the superuser runs touchlog, as a log rotation
// tool's "su" does: what the log names then reaches only what the board's own user could reach.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"

namespace touchlog {

/// When the process runs as the superuser and the file belongs to another user, takes that
/// user's identity for good: the user, the file's group, and the user's own groups as far as the
/// user database knows them. Does nothing otherwise. Throws std::bad_alloc.
void actAsOwner(const struct stat& file, Location location);

}  // namespace touchlog
