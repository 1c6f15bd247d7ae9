// Runs taking turns in a folder: two logs whose temporary logs share a name (OPUS.LOG and
// OPUS.LG2 both use OPUS.$$$) are started by their timers at the same minute, and each would
// break the other's hold on the copy. A lock on the folder itself, which only touchlog takes,
// has the second run wait for the first.
#pragma once

#include <chrono>
#include <functional>

namespace touchlog {

/// Takes the exclusive lock of touchlog's runs on the held folder (a look at it, O_PATH, is
/// enough) and returns the descriptor that holds it until it is closed. Where another run holds
/// it, calls `waiting` once and tries again until the bound has passed. -1 with errno set where
/// the lock cannot be had: EWOULDBLOCK when the bound passed, or why the folder cannot be opened
/// for the lock.
int takeFolderTurn(int folder, std::chrono::seconds bound, const std::function<void()>& waiting);

}  // namespace touchlog
