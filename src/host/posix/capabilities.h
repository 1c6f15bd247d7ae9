// Giving up every power of the superuser once the run acts as another user, and every power that
// a user's run was given. Linux lets a process keep its capabilities across the change of user
// when its parent asked for that (SECBIT_NO_SETUID_FIXUP, which systemd's SecureBits= or capsh
// can set), and gives a user's process capabilities of its own (a unit's AmbientCapabilities=):
// with them what the log names would reach further than the board's user could reach.
#pragma once

#include "failure/failure.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// Clears the effective, permitted, inheritable and ambient capabilities, then asks the kernel
/// whether any is left. A refused call throws its failure; a capability left, failure 51.
void dropCapabilities(PosixCalls& calls, Location location);

/// Whether the process could pass a permission check of the file system that its user could
/// not: it is the superuser, or the kernel says it holds a capability that overrides one. A
/// capability set that cannot be read counts as powers.
bool mayOverridePermissions(PosixCalls& calls);

}  // namespace touchlog
