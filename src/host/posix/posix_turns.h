// The runs' turn: an open-file write lock on a lock file beside the log, named after the temporary
// log, so that a second run on the log, and a run on another log that shares the temporary log
// (OPUS.LOG and OPUS.LG2 both use OPUS.$$$, and so OPUS.$LK), wait for the first. A write lock
// needs a descriptor that may write, and the file lets nobody open it who may not write the log:
// a reader of the board can hold no run back, whatever it locks or opens.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>

#include "failure/failure.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// The turn while a run holds it: the locked file, where it is, and what it is.
struct HeldTurn {
    Descriptor fd;
    FolderRef folder;
    std::string name;
    struct stat status;
    bool removedAtTheEnd = true;  // not by a dry run, which only looks
};

/// The permission bits of the lock file of a log of the mode: reading and writing for the log's
/// owner, and for its group where the group may write the log; nothing for anyone else.
mode_t lockFileMode(mode_t logMode);

/// Takes the turn by the lock file of that name, made where it is missing, with the log's group
/// (the run acts as the log's owner by then) and lockFileMode; one that a killed run left is
/// taken over. Waits as FileSystem::takeTurn says. Nothing, and no failure, where the folder
/// cannot be reached or written: the steps that need it say why. Throws the Failure of a refusal
/// at the location (a lock file of another user's, or one with other names: access denied), and
/// std::bad_alloc.
std::optional<HeldTurn> takeTurnByLockFile(WalkCache& walks, std::string_view name, struct stat log,
                                           std::chrono::seconds bound,
                                           const std::function<void()>& waiting, Location location);

/// For a dry run: refuses as takeTurnByLockFile does once its bound has passed where another run
/// holds the turn, and otherwise holds a read lock on the lock file, which keeps runs out while
/// the dry run looks; nothing where the file is missing, which is not made.
std::optional<HeldTurn> lookAtTurnByLockFile(WalkCache& walks, std::string_view name,
                                             Location location);

/// Ends the turn: a lock file that the run made or took over is removed while its name still
/// leads to it, then let go. A removal that fails leaves the file for the next run to take over.
void endTurn(PosixCalls& calls, HeldTurn& turn);

}  // namespace touchlog
