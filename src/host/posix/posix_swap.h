// The copy put in the log's place on a POSIX host, and a leftover put under a kept name: renames
// within folders that the run holds, each made only while the entry is still the file that the
// run has open, and the leases asked right before the log changes hands.
#pragma once

#include <sys/stat.h>

#include "failure/failure.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_calls.h"
#include "host/posix/writer_watch.h"

namespace touchlog {

/// Nothing while the folder's entry of that name is the file of the status; otherwise every lease
/// is given up and the failure thrown: the look's own, or another file put in its place.
void refuseUnlessEntryIs(PosixCalls& calls, Leases& leases, int folder, const char* name,
                         const struct stat& expected, Location location);

/// Gives the entry that the walk `from` found the name that the walk `to` found free, never over
/// a file that came there meanwhile: false where one did, with nothing changed.
bool keepNameless(PosixCalls& calls, const WalkEnd& from, const WalkEnd& to, Location location);

/// Swaps the copy, open as `copyFd`, the entry of the walk `copyName` with the status `copy`, into
/// the place of the log, the entry of `logName` with the status `log`, as FileSystem::replace
/// describes; the folder's change is not yet on the medium. Where a program came for the log or
/// the copy meanwhile, or another file came under either name, the old log is put back under its
/// name, every lease given up and the failure thrown. The copy's lease is given up before the
/// swap; the log's stays with its descriptor.
void swapIntoPlace(PosixCalls& calls, Leases& leases, const WalkEnd& copyName, int copyFd,
                   const struct stat& copy, const WalkEnd& logName, const struct stat& log,
                   Location location);

}  // namespace touchlog
