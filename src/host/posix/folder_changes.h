// Changes to a folder's entries that are meant to last: two names swapped in one step, and the
// folder itself put on the medium.
#pragma once

#include <string>

#include "failure/failure.h"

namespace touchlog {

/// Swaps what the two names lead to in one step; false with errno set when it could not be done.
bool exchangeNames(const std::string& a, const std::string& b);

/// Why names could not be swapped: the file system, or the kernel, cannot swap names at all.
bool cannotExchange(int errnoValue);

/// Returns once the folder that holds the path's entry is on the medium, which a rename needs to
/// last.
void syncFolderOf(const std::string& path, Location location);

}  // namespace touchlog
