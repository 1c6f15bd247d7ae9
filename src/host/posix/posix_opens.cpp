#include "host/posix/posix_opens.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "host/ascii.h"
#include "host/posix/kernel_files.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t NORMAL_FILE_MODE = 0666;  // less the umask, as for any new file
// Nothing may wait: a pipe or a device that slips past the checks must not hold up the run, and
// an open that would break the run's own lease on the log must fail rather than wait for it.
constexpr int COMMON_OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
// An upload is dated through its descriptor and never read: writing is what its date needs.
constexpr int UPLOAD_FLAGS = O_WRONLY | COMMON_OPEN_FLAGS;
constexpr int LOOKS_AT_AN_UPLOAD = 2;  // the second when a file appears between look and create

constexpr mode_t PERMISSION_BITS = 07777;
constexpr uid_t SUPERUSER = 0;

// Whether a user other than root may add names to the folder: its owner, or anyone its group or
// others' bits let in (an access list shows in the group's bits too).
bool othersMayWrite(const struct stat& folder) {
    return folder.st_uid != SUPERUSER || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A file that DOS makes is a normal file, never read-only; a umask that takes its owner's write
// bit away would have it refused as read-only by the next record that names it. The file stays
// when this fails, as made files do.
void keepWritableByOwner(WalkCache& walks, NamedOpen& made, Location location) {
    if ((made.status.st_mode & S_IWUSR) != 0) {
        return;
    }
    made.status.st_mode |= S_IWUSR;
    orRaise(walks.calls.changeMode(made.fd.get(), made.status.st_mode & PERMISSION_BITS), location);
}

}  // namespace

bool isOneOf(std::span<const OpenFile> files, const struct stat& status) {
    return std::any_of(files.begin(), files.end(),
                       [&](const OpenFile& open) { return isSameInode(open.status, status); });
}

bool isRunFile(const RunFiles& run, const WalkEnd& walked, Location location) {
    const bool open = isOneOf(run.open, *walked.status);
    if (open && run.log != nullptr && isSameInode(run.log->status, *walked.status) &&
        (folderIdOf(run.log->folder->status) != folderIdOf(walked.folder->status) ||
         run.log->name != walked.last)) {
        refuse(Cause::LogUnderAnotherName, location);
    }
    return open;
}

void refuseOpenedUpload(WalkCache& walks, HeldFolder& folder, int fd, const struct stat& file,
                        Location location) {
    FileSystemKind kind{};
    orRaise(fileSystemOf(walks.calls, folder, fd, file, kind), location);
    if (kind.kernels) {
        refuse(Cause::KernelFileSystem, location);
    }
    if (kind.readOnly) {
        raiseError(-EROFS, location);
    }
    if (hasPowers(walks) && file.st_nlink > 1 && othersMayWrite(folder.status)) {
        refuse(Cause::OtherNames, location);
    }
}

namespace {

// Where the upload's name leads to a name of the run's own, under which a run would have its file
// open before it reached the record: the same file, or where neither is there yet, the same name
// in the same folder, in any case, as the run's own file is found once there.
bool leadsToRunName(WalkCache& walks, const WalkEnd& upload, std::string_view runName) {
    if (runName.empty()) {
        return false;
    }
    const WalkEnd temporary = walkName(walks, runName, LastLink::Keep);
    if (temporary.error != 0 || !temporary.folder || !temporary.folderExists ||
        temporary.unknownDrive || temporary.noCurrentDrive) {
        return false;  // the run would fail there before any record
    }
    if (upload.status || temporary.status) {
        return upload.status && temporary.status && isSameInode(*upload.status, *temporary.status);
    }
    return folderIdOf(upload.folder->status) == folderIdOf(temporary.folder->status) &&
           equalIgnoringAsciiCase(upload.last, temporary.last);
}

}  // namespace

int openWalked(WalkCache& walks, const WalkEnd& walked, int flags, struct stat& status) {
    const int opened =
        walks.calls.openAt(walked.folder->fd(), walked.last.c_str(), flags | O_NOFOLLOW, 0);
    if (opened < 0) {
        return opened == -ELOOP ? ANOTHER_FILE_MEANWHILE : opened;  // a link put in its place
    }
    Descriptor fd(walks.calls, opened);
    if (const int looked = walks.calls.statusOf(fd.get(), status); looked < 0) {
        return looked;
    }
    if (!isSameInode(status, *walked.status)) {
        return ANOTHER_FILE_MEANWHILE;
    }
    return fd.release();
}

int createWalked(WalkCache& walks, const WalkEnd& walked, int flags, mode_t mode,
                 struct stat& status) {
    const int made = walks.calls.openAt(walked.folder->fd(), walked.last.c_str(),
                                        flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (made < 0) {
        return made;
    }
    Descriptor fd(walks.calls, made);
    if (const int looked = walks.calls.statusOf(fd.get(), status); looked < 0) {
        return looked;
    }
    return fd.release();
}

UploadLook lookAtUploadByName(WalkCache& walks, std::string_view name,
                              std::span<const std::string_view> runNames, const RunFiles& run,
                              std::set<std::pair<FolderId, std::string>>& wouldMake,
                              Location location) {
    const WalkEnd walked = walkName(walks, name, LastLink::Follow);
    if (walked.error == 0 && walked.throughLink && !walked.status) {
        refuse(Cause::LinkToNothing, location);
    }
    refuseUnlessFolderReached(walked, location);
    refuseFolderName(walked, location);
    if (std::any_of(runNames.begin(), runNames.end(), [&](std::string_view runName) {
            return leadsToRunName(walks, walked, runName);
        })) {
        return UploadLook::RunFile;
    }
    const HeldFolder& folder = *walked.folder;
    if (!walked.status) {
        // A file that the run makes is found in any case by the names that follow.
        std::pair<FolderId, std::string> made{folderIdOf(folder.status), walked.last};
        std::transform(made.second.begin(), made.second.end(), made.second.begin(), asciiUpper);
        if (wouldMake.contains(made)) {
            return UploadLook::Redate;
        }
        if (const int may = walks.calls.accessAt(folder.fd(), ".", W_OK | X_OK, AT_EACCESS);
            may < 0) {
            raiseNameError(may, walked, location);
        }
        wouldMake.insert(std::move(made));
        return UploadLook::CreateEmpty;
    }
    if (isRunFile(run, walked, location)) {
        return UploadLook::RunFile;
    }
    refuseUnlessPlainFile(*walked.status, Access::Write, location);
    if (const int may = walks.calls.accessAt(folder.fd(), walked.last.c_str(), W_OK,
                                             AT_EACCESS | AT_SYMLINK_NOFOLLOW);
        may < 0) {
        raiseNameError(may, walked, location);
    }
    // A look at the file itself, never one that could write: for its file system, and for the
    // very file that the walk looked at.
    struct stat status;
    const int looked = openWalked(walks, walked, O_PATH | O_CLOEXEC, status);
    if (looked < 0) {
        raiseNameError(looked, walked, location);
    }
    const Descriptor look(walks.calls, looked);
    refuseOpenedUpload(walks, *walked.folder, look.get(), status, location);
    return UploadLook::Redate;
}

void noteNewFile(WalkCache& walks, const WalkEnd& walked) {
    addNewFile(walks.listings, folderIdOf(walked.folder->status), walked.last);
}

NamedOpen openByName(WalkCache& walks, std::string_view name, Access access, int flags,
                     IfMissing ifMissing, mode_t mode, Location location) {
    NamedOpen opened{.fd = Descriptor(walks.calls, -1),
                     .status = {},
                     .walked = walkName(walks, name, LastLink::Keep)};
    const WalkEnd& walked = opened.walked;
    refuseUnlessFolderReached(walked, location);
    refuseFolderName(walked, location);
    if (!walked.status && ifMissing == IfMissing::Fail) {
        raiseNameError(-ENOENT, walked, location);
    }
    if (walked.status) {
        refuseUnlessPlainFile(*walked.status, access, location);
    }
    flags |= COMMON_OPEN_FLAGS;
    const int fd = walked.status ? openWalked(walks, walked, flags, opened.status)
                                 : createWalked(walks, walked, flags, mode, opened.status);
    if (fd < 0) {
        raiseNameError(fd, walked, location);
    }
    opened.fd = Descriptor(walks.calls, fd);
    return opened;
}

std::optional<NamedOpen> openUploadByName(WalkCache& walks, std::string_view name,
                                          const RunFiles& run, Location location) {
    for (int look = 1;; ++look) {
        // A folder's listing, which DOS names trust already, spares the look at a name that it
        // lacks, until a file of that name turns out to have come since.
        const LastLook lastLook = look == 1 ? LastLook::UnlessListedMissing : LastLook::Always;
        NamedOpen opened{.fd = Descriptor(walks.calls, -1),
                         .status = {},
                         .walked = walkName(walks, name, LastLink::Follow, lastLook)};
        const WalkEnd& walked = opened.walked;
        if (walked.error == 0 && walked.throughLink && !walked.status) {
            refuse(Cause::LinkToNothing, location);  // never followed to make a file
        }
        refuseUnlessFolderReached(walked, location);
        refuseFolderName(walked, location);
        if (walked.status && isRunFile(run, walked, location)) {
            return std::nullopt;
        }
        int fd = 0;
        if (walked.status) {
            refuseUnlessPlainFile(*walked.status, Access::Write, location);
            fd = openWalked(walks, walked, UPLOAD_FLAGS, opened.status);
        } else {
            fd = createWalked(walks, walked, UPLOAD_FLAGS, NORMAL_FILE_MODE, opened.status);
            if (fd == -EEXIST && look < LOOKS_AT_AN_UPLOAD) {
                continue;  // opened as it is, once the name is walked again
            }
        }
        if (fd < 0) {
            raiseNameError(fd, walked, location);
        }
        opened.fd = Descriptor(walks.calls, fd);
        refuseOpenedUpload(walks, *walked.folder, fd, opened.status, location);
        if (!walked.status) {
            keepWritableByOwner(walks, opened, location);
        }
        return opened;
    }
}

}  // namespace touchlog
