// What the walks of a run keep for the names that follow: each step from a held folder into an
// entry that is a folder or a link, and the folder that each name's folder part led to, so that
// a name in a folder already held is walked as its last part alone.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string_view>

#include "host/posix/path_walk.h"

namespace touchlog {

/// The step from the folder into its entry of that name, which must be a folder or a link: kept
/// from an earlier name, or taken now. When the entry was looked at already (lookedAt), the step
/// must lead into what was looked at. 0, or a negative errno (ENOTDIR for an entry that is
/// neither, ANOTHER_FILE_MEANWHILE for one that is not what was looked at). Throws
/// std::bad_alloc.
int stepInto(WalkCache& walks, const HeldFolder& folder, std::string_view name,
             const struct stat* lookedAt, const WalkStep*& taken);

/// Where the folder part of a name (all of it before its last part, as written, in that form)
/// led an earlier walk, if that is kept.
HeldPath* heldPathOf(WalkCache& walks, std::string_view folderPart, bool dosForm);

/// The listing of the folder that the path led to, where the run has made one: asked of the
/// index only once it holds more listings than when it was asked last.
const FolderListing* listingOf(const WalkCache& walks, HeldPath& path);

/// The entry that the last part of a name means in the folder that the path led to: as written,
/// or for a DOS name as the folder's listing (made now if it was not yet) matches it; with
/// whether the listing lacks it. Nothing where the listing fails: the walk of the name says why.
/// Throws std::bad_alloc.
std::optional<HeldEntry> entryIn(WalkCache& walks, HeldPath& path, std::string_view lastPart);

/// Whether the folder was listed already, and its listing has no entry of exactly that name: for a
/// DOS name, none that the part matched. "." and ".." are never listed.
bool isListedMissing(WalkCache& walks, const HeldFolder& folder, std::string_view entry);

/// Keeps where the folder part of a name led, in place of the one used least lately when as many
/// as may be are kept. Throws std::bad_alloc.
void keepHeldPath(WalkCache& walks, HeldPath&& path);

}  // namespace touchlog
