// Where the walk of a name starts: the current folder, the host's root, a drive's folder of the
// sysop's map, each held once a run. Each returns 0, or the negative errno of why the folder
// cannot be had.
#pragma once

#include <cstddef>
#include <optional>

#include "host/posix/path_walk.h"

namespace touchlog {

/// A look at the folder that the name leads to from the folder given, held: its descriptor and
/// its status.
int holdFolder(WalkCache& walks, int from, const char* name, int flags, FolderRef& held);

/// The current folder, looked at once a run.
int currentFolder(WalkCache& walks, FolderRef& folder);

/// The host's root folder, held once a run.
int rootFolder(WalkCache& walks, FolderRef& folder);

/// The map's folder for the drive, held once needed, its way walked as walkHostFolder walks it;
/// none, and no failure, for a drive that the map does not name. Where a step of root's on the
/// way is refused, `refused` (if given) says which.
int driveFolder(WalkCache& walks, std::size_t drive, FolderRef& folder,
                std::optional<UnsafeStep>* refused = nullptr);

/// The map's drive whose folder holds the current folder, the innermost; none where no folder of
/// the map holds it.
int workingDrive(WalkCache& walks, std::optional<std::size_t>& drive);

/// The drive that a name from a drive's root is walked from: the log's, else the map's drive
/// whose folder holds the current folder, the innermost; none without either.
int currentDrive(WalkCache& walks, std::optional<std::size_t>& drive);

}  // namespace touchlog
