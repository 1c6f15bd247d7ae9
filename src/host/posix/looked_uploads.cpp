#include "host/posix/looked_uploads.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr int LOOK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* THE_FILE_ITSELF = "";  // with AT_EMPTY_PATH, what the descriptor holds
constexpr int NO_DESCRIPTOR = -1;
constexpr uid_t SUPERUSER = 0;
constexpr std::size_t ENTRY_ROOM = 256;  // the longest entry a folder holds, and its NUL

// Where the walk put the upload: its folder, the entry in it, what the step into it comes from.
// The folder is held by the walk's steps or by the WalkEnd that found it, for as long as the
// upload is being opened.
struct Reached {
    HeldFolder* folder = nullptr;
    std::string_view entry;
    uid_t from = SUPERUSER;
    bool dosForm = false;
    bool listedMissing = false;
};

Reached reachedIn(const HeldEntry& held, bool dosForm) {
    return {.folder = held.path->folder.get(),
            .entry = held.entry,
            .from = held.path->from,
            .dosForm = dosForm,
            .listedMissing = held.listedMissing};
}

// Whether the walk reached an entry to open, in a folder that it holds. Anything else, with its
// refusal, is the other way's to tell: it walks the name again and looks at every part.
bool reachedAnEntry(const WalkEnd& walked) {
    return walked.error == 0 && walked.folder && walked.folderExists && !walked.unknownDrive &&
           !walked.noCurrentDrive && !walked.namesFolder;
}

Reached reachedBy(const WalkEnd& walked) {
    if (!reachedAnEntry(walked)) {
        return {};
    }
    return {.folder = walked.folder.get(),
            .entry = walked.last,
            .from = walked.lastStepFrom,
            .dosForm = walked.dosForm,
            .listedMissing = walked.listedMissing};
}

// Opens the entry as a look; its name, which lies in a record or a listing, ends with a NUL
// only in a copy.
int openEntry(WalkCache& walks, const Reached& at) {
    std::array<char, ENTRY_ROOM> entry;
    if (at.entry.size() >= entry.size()) {
        return -ENAMETOOLONG;
    }
    std::memcpy(entry.data(), at.entry.data(), at.entry.size());
    entry[at.entry.size()] = '\0';
    return walks.calls.openAt(at.folder->fd(), entry.data(), LOOK_FLAGS, 0);
}

// Where the name leads in the form given: in a folder held already where it may be, or else by a
// walk, which `walked` keeps.
Reached reachedIn(WalkCache& walks, std::string_view name, bool dosForm, bool mayBeHeld,
                  WalkEnd& walked) {
    if (mayBeHeld) {
        if (const std::optional<HeldEntry> found = findInHeldFolder(walks, name, dosForm)) {
            return reachedIn(*found, dosForm);
        }
    }
    walked = dosForm ? walkDosName(walks, name, LastLink::Follow, LastLook::Never)
                     : walkName(walks, name, LastLink::Follow, LastLook::Never);
    return reachedBy(walked);
}

// Opens the entry that the name leads to, as written or else as a DOS name: a descriptor, or a
// negative errno, ENOENT where nothing is there, EINVAL where no folder was reached.
int openNamed(WalkCache& walks, std::string_view name, WalkEnd& walked, Reached& at) {
    // A name with a NUL in it is walked, as the walk takes such names.
    const bool mayBeHeld = name.find('\0') == std::string_view::npos;
    at = reachedIn(walks, name, false, mayBeHeld, walked);
    if (at.folder != nullptr && !at.dosForm && !at.listedMissing) {
        if (const int fd = openEntry(walks, at); fd != -ENOENT) {
            return fd;
        }
    }
    if (at.folder != nullptr && !at.dosForm) {
        at = reachedIn(walks, name, true, mayBeHeld, walked);
    }
    if (at.folder == nullptr) {
        return -EINVAL;
    }
    return at.listedMissing ? -ENOENT : openEntry(walks, at);
}

// The step into the last part that root's powers would take from one user's folder into another
// user's file: the other way refuses it, in the words of its walk.
bool isUnsafeLastStep(bool powers, const Reached& at, const struct stat& file) {
    return powers && at.from != SUPERUSER && at.from != file.st_uid;
}

// A refusal of the file, told as a refused open of it is.
[[noreturn]] void refuseAs(int error, const struct stat& file, Location location) {
    WalkEnd walked;
    walked.status = file;
    raiseNameError(error, walked, location);
}

// What an open for writing would refuse that a date set through a look would not: the marks, and
// the permission to write. The kernel lets a file's owner date it whatever its bits say, and
// judges any other user's right to write for that user.
void refuseUnlessWritable(WalkCache& walks, bool powers, int fd, const struct stat& file,
                          const FileMarks& marks, Location location) {
    if (marks.appendOnly || marks.immutable) {
        refuseAs(-EPERM, file, location);
    }
    if (powers) {
        return;
    }
    if (file.st_uid == runUser(walks)) {
        if ((file.st_mode & S_IWUSR) == 0) {
            refuseAs(-EACCES, file, location);
        }
        return;
    }
    if (const int may = walks.calls.accessAt(fd, THE_FILE_ITSELF, W_OK, AT_EACCESS | AT_EMPTY_PATH);
        may < 0) {
        refuseAs(may, file, location);
    }
}

}  // namespace

bool kernelDatesThroughLooks(PosixCalls& calls) {
    return calls.stampNowThrough(NO_DESCRIPTOR) == -EBADF;
}

LookedOpen openUploadAsLook(WalkCache& walks, std::string_view name,
                            std::span<const OpenFile> runFiles, UploadSyncs& syncs,
                            LookedUpload& opened, Location location) {
    WalkEnd walked;  // what a walk found, kept while the upload is opened
    Reached at;
    const int fd = openNamed(walks, name, walked, at);
    if (fd < 0) {
        return LookedOpen::OtherWay;
    }
    opened.fd = Descriptor(walks.calls, fd);
    FileMarks marks;
    orRaise(walks.calls.statusWithMarks(fd, opened.status, marks), location);
    const bool powers = hasPowers(walks);
    if (S_ISLNK(opened.status.st_mode) || !marks.known ||
        isUnsafeLastStep(powers, at, opened.status)) {
        return LookedOpen::OtherWay;
    }
    if (isOneOf(runFiles, opened.status)) {
        return LookedOpen::OtherWay;  // one place says what becomes of a record of the log
    }
    refuseUnlessPlainFile(opened.status, Access::Write, location);
    refuseUnlessWritable(walks, powers, fd, opened.status, marks, location);
    refuseOpenedUpload(walks, *at.folder, fd, opened.status, location);
    if (!holdFileSystemOf(walks.calls, syncs, opened.status.st_dev, *at.folder)) {
        return LookedOpen::OtherWay;
    }
    return LookedOpen::Opened;
}

}  // namespace touchlog
