// Runs taking turns in a folder: two logs whose temporary logs share a name (OPUS.LOG and
// OPUS.LG2 both use OPUS.$$$) are started by their timers at the same minute, and each would
// break the other's hold on the copy. A lock on the folder itself, which only touchlog takes,
// has the second run wait for the first.
#pragma once

#include <chrono>
#include <functional>

#include "host/posix/posix_calls.h"

namespace touchlog {

/// A descriptor of the held folder (a look at it, O_PATH, is enough) that can hold the lock of
/// touchlog's runs there, or the negative errno of why the folder cannot be opened for it.
int openForTurns(PosixCalls& calls, int folder);

/// Takes the exclusive lock through the descriptor that openForTurns gave, held until it is
/// closed. Where another run holds it, calls `waiting` once and tries again until the bound has
/// passed. 0, or the negative errno of why the lock cannot be had: EWOULDBLOCK when the bound
/// passed.
int waitForTurn(PosixCalls& calls, int fd, std::chrono::seconds bound,
                const std::function<void()>& waiting);

}  // namespace touchlog
