// Files opened by their names: each name walked once, what it leads to looked at, and only then
// opened, relative to the folder that the walk holds.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "failure/failure.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_checks.h"

namespace touchlog {

enum class IfMissing { Fail = 1, Create = 2 };

/// A file opened by its name: the descriptor, the file's status, and where the name led. The file
/// was made by the open when the walk found nothing there.
struct NamedOpen {
    Descriptor fd;
    struct stat status;
    WalkEnd walked;
};

/// Opens the last part that the walk found there, in its folder and never through a link, as the
/// very file that the walk looked at, with its status: a descriptor, or a negative errno
/// (ANOTHER_FILE_MEANWHILE when another file is there by now).
int openWalked(WalkCache& walks, const WalkEnd& walked, int flags, struct stat& status);

/// Makes the last part that the walk did not find, in its folder, with O_EXCL, and gives its
/// status: a descriptor, or a negative errno (-EEXIST when something is there by now).
int createWalked(WalkCache& walks, const WalkEnd& walked, int flags, mode_t mode,
                 struct stat& status);

/// Notes a file that createWalked has made, so that a later name finds it in any case. Throws
/// std::bad_alloc.
void noteNewFile(WalkCache& walks, const WalkEnd& walked);

/// Opens the file that the name leads to with the flags (O_RDONLY or O_RDWR), never through a link
/// in its last part and never waiting; what is there already and is not a plain file, or is
/// read-only and to be written, is refused before it is opened. A missing file fails, or is made
/// with the mode. Throws the Failure of a refusal at the location, and std::bad_alloc.
NamedOpen openByName(WalkCache& walks, std::string_view name, Access access, int flags,
                     IfMissing ifMissing, mode_t mode, Location location);

/// Opens the file that an upload's name leads to, through a link too, for reading and writing:
/// an existing plain file as it is, or else a new one made with normal attributes in the folder
/// that exists, never through a link, never over a file that appears meanwhile (that one
/// is opened as it is). A file on one of the kernel's own file systems is refused. Nothing is
/// opened, and nothing returned, when the name leads to a file for which isRunFile holds (asked
/// of the walk of a name that leads to a file, which it may refuse by throwing).
/// Throws the Failure of a refusal at the location, and std::bad_alloc.
std::optional<NamedOpen> openUploadByName(WalkCache& walks, std::string_view name,
                                          const std::function<bool(const WalkEnd&)>& isRunFile,
                                          Location location);

/// A dry run's look at an upload's name: what openUploadByName would do, with its refusals, where
/// a look can tell them (the permission to write the file, or to make one in its folder, asked of
/// the kernel for the run's user), opening nothing for writing and making nothing. A name that an
/// earlier look found missing is noted in `wouldMake` and counts as made. The name of the
/// temporary log, there or not, counts as a file for which isRunFile holds. Throws the Failure of
/// a refusal at the location, and std::bad_alloc.
UploadLook lookAtUploadByName(WalkCache& walks, std::string_view name,
                              std::string_view temporaryLog,
                              const std::function<bool(const WalkEnd&)>& isRunFile,
                              std::set<std::pair<FolderId, std::string>>& wouldMake,
                              Location location);

}  // namespace touchlog
