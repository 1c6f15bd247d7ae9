// What the temporary log grants while it is written: its owner alone may read and write it, so
// that a copy that a failure leaves behind grants no more than the run needed.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"

namespace touchlog {

constexpr mode_t OWN_COPY_MODE = 0600;

/// Refuses as access denied a file that belongs to another user than the one the run acts as.
void refuseUnlessOwnFile(const struct stat& status, Location location);

/// Leaves the open file, whose status is given, to its owner alone.
void keepToOwner(int fd, const struct stat& status, Location location);

}  // namespace touchlog
