// Changes to a folder's entries that are meant to last: two names swapped in one step, and the
// folder itself put on the medium. Folders are the descriptors that the run holds of them.
#pragma once

#include "failure/failure.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// Swaps what the two entries lead to in one step: 0, or the negative errno of why not.
int exchangeNames(PosixCalls& calls, int folderA, const char* a, int folderB, const char* b);

/// Why names could not be swapped: the file system, or the kernel, cannot swap names at all.
bool cannotExchange(int error);

/// Returns once the held folder's entries are on the medium, which a rename needs to last.
void syncFolder(PosixCalls& calls, int folder, Location location);

}  // namespace touchlog
