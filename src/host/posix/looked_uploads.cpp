#include "host/posix/looked_uploads.h"

#include <fcntl.h>

#include <cerrno>

#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr int LOOK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* THE_FILE_ITSELF = "";  // with AT_EMPTY_PATH, what the descriptor holds
constexpr int NO_DESCRIPTOR = -1;
constexpr uid_t SUPERUSER = 0;

// Whether the walk reached an entry to open, in a folder that it holds. Anything else, with its
// refusal, is the other way's to tell: it walks the name again and looks at every part.
bool reachedAnEntry(const WalkEnd& walked) {
    return walked.error == 0 && walked.folder && walked.folderExists && !walked.unknownDrive &&
           !walked.noCurrentDrive && !walked.namesFolder && !walked.listedMissing;
}

// The step into the last part that root's powers would take from one user's folder into another
// user's file: the other way refuses it, in the words of its walk.
bool isUnsafeLastStep(WalkCache& walks, const WalkEnd& walked, const struct stat& file) {
    return hasPowers(walks) && walked.lastStepFrom != SUPERUSER &&
           walked.lastStepFrom != file.st_uid;
}

// What an open for writing would refuse that a date set through a look would not: the marks, and
// the permission to write. The kernel lets a file's owner date it whatever its bits say, and
// judges any other user's right to write for that user.
void refuseUnlessWritable(WalkCache& walks, const WalkEnd& walked, int fd, const struct stat& file,
                          const FileMarks& marks, Location location) {
    if (marks.appendOnly || marks.immutable) {
        raiseNameError(-EPERM, walked, location);
    }
    if (hasPowers(walks)) {
        return;
    }
    if (file.st_uid == runUser(walks)) {
        if ((file.st_mode & S_IWUSR) == 0) {
            raiseNameError(-EACCES, walked, location);
        }
        return;
    }
    if (const int may = walks.calls.accessAt(fd, THE_FILE_ITSELF, W_OK, AT_EACCESS | AT_EMPTY_PATH);
        may < 0) {
        raiseNameError(may, walked, location);
    }
}

}  // namespace

bool kernelDatesThroughLooks(PosixCalls& calls) {
    return calls.stampNowThrough(NO_DESCRIPTOR) == -EBADF;
}

LookedOpen openUploadAsLook(WalkCache& walks, std::string_view name,
                            std::span<const OpenFile> runFiles, UploadSyncs& syncs,
                            NamedOpen& opened, Location location) {
    opened.walked = walkName(walks, name, LastLink::Follow, LastLook::Never);
    int fd = -ENOENT;
    while (reachedAnEntry(opened.walked)) {
        const WalkEnd& walked = opened.walked;
        fd = walks.calls.openAt(walked.folder->fd(), walked.last.c_str(), LOOK_FLAGS, 0);
        if (fd != -ENOENT || walked.dosForm) {
            break;
        }
        opened.walked = walkDosName(walks, name, LastLink::Follow, LastLook::Never);
    }
    if (fd < 0) {
        return LookedOpen::OtherWay;
    }
    opened.fd = Descriptor(walks.calls, fd);
    FileMarks marks;
    orRaise(walks.calls.statusWithMarks(fd, opened.status, marks), location);
    WalkEnd& walked = opened.walked;
    if (S_ISLNK(opened.status.st_mode) || !marks.known ||
        isUnsafeLastStep(walks, walked, opened.status)) {
        return LookedOpen::OtherWay;
    }
    if (isOneOf(runFiles, opened.status)) {
        return LookedOpen::RunFile;
    }
    walked.status = opened.status;  // what the refusals tell of
    refuseUnlessPlainFile(opened.status, Access::Write, location);
    refuseUnlessWritable(walks, walked, fd, opened.status, marks, location);
    refuseOpenedUpload(walks, walked, fd, opened.status, location);
    if (!holdFileSystemOf(walks.calls, syncs, opened.status.st_dev, *walked.folder)) {
        return LookedOpen::OtherWay;
    }
    return LookedOpen::Opened;
}

}  // namespace touchlog
