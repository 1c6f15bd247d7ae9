// Files opened by their names: each name walked once, what it leads to looked at, and only then
// opened, relative to the folder that the walk holds.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "failure/failure.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_checks.h"

namespace touchlog {

enum class IfMissing { Fail = 1, Create = 2 };

/// A file that the run has open: its descriptor, its status as it was opened, and whether the
/// descriptor is only a look at it (O_PATH), which can date it but neither read nor write it.
struct OpenFile {
    int fd;
    struct stat status;
    bool lookOnly = false;
};

/// Whether the status is that of one of the files.
bool isOneOf(std::span<const OpenFile> files, const struct stat& status);

/// The log's own name in its folder, and the file.
struct LogEntry {
    FolderRef folder;
    std::string name;
    struct stat status;
};

/// The run's own files, which a record's work leaves alone: those it has open, and the log's own
/// entry (none until the log is open), by which the log under another of its names is told.
struct RunFiles {
    std::span<const OpenFile> open;
    const LogEntry* log;
};

/// Whether the walk, which found a file, led to one of the run's own files. The log under another
/// of its names is refused instead (cause: the log under another name): marked without a new
/// date, that name's file would keep its old one once the log is replaced, and no later run would
/// date it.
bool isRunFile(const RunFiles& run, const WalkEnd& walked, Location location);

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

/// Opens the file that an upload's name leads to, through a link too, for writing, to be dated
/// through the descriptor: an existing plain file as it is, or else a new one made with normal
/// attributes in the folder that exists, never through a link, never over a file that appears
/// meanwhile (that one is opened as it is, looked at after all where a listing said it was not
/// there). A file on one of the kernel's own file systems is refused. Nothing is opened, and
/// nothing returned, when the name leads to one of the run's own files (isRunFile). Throws the Failure of a
/// refusal at the location, and std::bad_alloc.
std::optional<NamedOpen> openUploadByName(WalkCache& walks, std::string_view name,
                                          const RunFiles& run, Location location);

/// What the run refuses of an upload that it has opened as `fd` in the folder, or a look at it,
/// before it is dated: one on the kernel's own files, where a write sets something; one on a file system
/// mounted read-only, as an open for writing is; and, while the run has root's powers, one with
/// other names in a folder that another user may write. Throws the Failure at the location.
void refuseOpenedUpload(WalkCache& walks, HeldFolder& folder, int fd, const struct stat& file,
                        Location location);

/// A dry run's look at an upload's name: what openUploadByName would do, with its refusals, where
/// a look can tell them (the permission to write the file, or to make one in its folder, asked of
/// the kernel for the run's user), opening nothing for writing and making nothing. A name that an
/// earlier look found missing is noted in `wouldMake` and counts as made. Each of the run's
/// names, there or not, counts as a file for which isRunFile holds. Throws the Failure of a
/// refusal at the location, and std::bad_alloc.
UploadLook lookAtUploadByName(WalkCache& walks, std::string_view name,
                              std::span<const std::string_view> runNames, const RunFiles& run,
                              std::set<std::pair<FolderId, std::string>>& wouldMake,
                              Location location);

}  // namespace touchlog
