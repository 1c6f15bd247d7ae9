#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "failure/memory_check.h"
#include "host/posix/file_checks.h"
#include "host/posix/folder_changes.h"
#include "host/posix/named_opens.h"
#include "host/posix/owner_identity.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_errors.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

constexpr mode_t PERMISSION_BITS = 07777;
constexpr int NOT_WATCHING = -1;

class PosixFileSystem final : public FileSystem {
  public:
    FileHandle openForReading(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return openWithoutFollowing(name, Access::Read, O_RDONLY, IfMissing::Fail, 0, location);
    }

    void actAsOwnerOf(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        withMemoryCheck(location, [&] { actAsOwner(opened(file).status, location); });
        noteNewRights(walks_);
    }

    void lockAgainstOtherRuns(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::flock(file.id, LOCK_EX | LOCK_NB) != 0) {
            raiseErrno(errno, location);
        }
    }

    void watchForWriters(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (leaseAgainstWriters(file.id, location)) {
            watched_ = file.id;
        }
    }

    FileVersion versionOf(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        struct stat status;
        if (::fstat(file.id, &status) != 0) {
            raiseErrno(errno, location);
        }
        return versionFrom(status);
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            const Walked walked = walkName(walks_, name, LastLink::Keep);
            refuseUnlessFolderReached(walked, location);
            if (!walked.status) {
                raiseNameError(ENOENT, walked, location);
            }
            return versionFrom(*walked.status);
        });
    }

    bool exists(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        // A name that cannot be looked at is no file here: the worst a wrong answer does is
        // show the usage screen.
        return withMemoryCheck(location, [&] {
            const Walked walked = walkName(walks_, name, LastLink::Keep);
            return walked.error == 0 && walked.status.has_value();
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            const Walked walked = walkName(walks_, name, LastLink::Follow);
            if (walked.error != 0) {
                raiseErrno(walked.error, location);
            }
            return walked.status && isSameInode(*walked.status, opened(file).status);
        });
    }

    FileHandle openTemporary(std::string_view name, FileHandle like, Location location) override {
        refuseAfterWriter(location);
        return openWithoutFollowing(name, Access::Write, O_RDWR, IfMissing::Create,
                                    opened(like).status.st_mode & PERMISSION_BITS, location);
    }

    void holdAsOwnCopy(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::flock(file.id, LOCK_EX | LOCK_NB) != 0) {
            raiseErrno(errno, location);
        }
    }

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle like, Location location) override {
        refuseAfterWriter(location);
        // Opening it refused anything but a plain file already.
        const struct stat& own = opened(file).status;
        if (own.st_nlink != 1 || isSameInode(own, opened(like).status)) {
            raiseErrno(EACCES, location);
        }
    }

    void empty(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::ftruncate(file.id, 0) != 0) {
            raiseErrno(errno, location);
        }
    }

    // The new log is the board's log as before: same permissions and, where this run may give it
    // away (as root, from a nightly job), the same owner, so that the board can still write to it.
    void matchPermissions(FileHandle file, FileHandle like, Location location) override {
        refuseAfterWriter(location);
        const struct stat own = opened(file).status;
        const struct stat& target = opened(like).status;
        const bool ownerDiffers = own.st_uid != target.st_uid || own.st_gid != target.st_gid;
        const bool giveAway = ownerDiffers && ::geteuid() == 0;
        if (giveAway && ::fchown(file.id, target.st_uid, target.st_gid) != 0) {
            raiseErrno(errno, location);
        }
        // A change of owner may have cleared the set-id bits.
        const bool modeDiffers =
            (own.st_mode & PERMISSION_BITS) != (target.st_mode & PERMISSION_BITS);
        if ((modeDiffers || giveAway) && ::fchmod(file.id, target.st_mode & PERMISSION_BITS) != 0) {
            raiseErrno(errno, location);
        }
    }

    std::optional<FileHandle> openUpload(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&]() -> std::optional<FileHandle> {
            const std::optional<NamedOpen> opened = openUploadByName(
                walks_, name, [this](const struct stat& status) { return isOpen(status); },
                location);
            if (!opened) {
                return std::nullopt;
            }
            return adoptNamed(*opened, location);
        });
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        refuseAfterWriter(location);
        const ssize_t received = ::read(file.id, buffer.data(), buffer.size());
        if (received < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::size_t>(received);
    }

    void seek(FileHandle file, std::uint64_t position, Location location) override {
        refuseAfterWriter(location);
        if (::lseek(file.id, static_cast<off_t>(position), SEEK_SET) < 0) {
            raiseErrno(errno, location);
        }
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        const off_t end = ::lseek(file.id, 0, SEEK_END);
        if (end < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::uint64_t>(end);
    }

    // POSIX may take part of a write and refuse the rest only on the next attempt; a full disk
    // then shows as ENOSPC, which stands for a short write.
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        refuseAfterWriter(location);
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            const ssize_t written = ::write(file.id, bytes.data() + taken, bytes.size() - taken);
            if (written < 0) {
                raiseErrno(errno, location);
            }
            if (written == 0) {
                break;
            }
            taken += static_cast<std::size_t>(written);
        }
        return taken;
    }

    void stampWithCurrentTime(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::futimens(file.id, nullptr) != 0) {
            raiseErrno(errno, location);
        }
    }

    void syncToMedium(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::fsync(file.id) != 0) {
            raiseErrno(errno, location);
        }
    }

    void close(FileHandle file, Location location) override {
        std::erase_if(openFiles_, [&](const OpenFile& open) { return open.fd == file.id; });
        if (file.id == watched_) {
            watched_ = NOT_WATCHING;
        }
        if (::close(file.id) != 0) {
            raiseErrno(errno, location);
        }
    }

    void closeAll(Location location) override {
        int lastError = 0;
        for (const OpenFile& open : openFiles_) {
            if (::close(open.fd) != 0) {
                lastError = errno;
            }
        }
        openFiles_.clear();
        watched_ = NOT_WATCHING;
        if (lastError != 0) {
            raiseErrno(lastError, location);
        }
    }

    // The two files swap names, and only then is it known whether a writer came in time to wait
    // on the old log: it is still under a name then, and goes back to the log's own.
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        withMemoryCheck(location, [&] {
            const Walked from = walkName(walks_, replacementName, LastLink::Keep);
            refuseUnlessFolderReached(from, location);
            const Walked to = walkName(walks_, targetName, LastLink::Keep);
            refuseUnlessFolderReached(to, location);
            const int fromFolder = from.folder->fd;
            const int toFolder = to.folder->fd;
            const struct stat held = opened(target).status;
            refuseUnlessPlainFile(held, Access::Write, location);
            close(replacement, location);
            if (exchangeNames(fromFolder, from.last.c_str(), toFolder, to.last.c_str())) {
                struct stat moved;
                const bool heldMoved =
                    ::fstatat(fromFolder, from.last.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
                    isSameInode(moved, held);
                if (writerArrived() || !heldMoved) {
                    const bool swappedBack =
                        exchangeNames(fromFolder, from.last.c_str(), toFolder, to.last.c_str());
                    const int swapError = errno;
                    stopWatching();
                    if (!swappedBack) {
                        raiseErrno(swapError, location);
                    }
                    raiseFault(deviceFault(DeviceError::SharingViolation), location);
                }
                if (::unlinkat(fromFolder, from.last.c_str(), 0) != 0) {
                    raiseErrno(errno, location);
                }
            } else if (cannotExchange(errno)) {
                // The file system cannot swap names: a writer that comes between this last look
                // and the rename writes to the old log.
                refuseAfterWriter(location);
                if (::renameat(fromFolder, from.last.c_str(), toFolder, to.last.c_str()) != 0) {
                    raiseErrno(errno, location);
                }
            } else {
                raiseErrno(errno, location);
            }
            syncFolder(toFolder, location);
            close(target, location);
        });
    }

  private:
    struct OpenFile {
        int fd;
        struct stat status;  // as it was opened
    };

    // The writer's open waits until the run lets go of the log, so that is done at once.
    void refuseAfterWriter(Location location) {
        if (watched_ != NOT_WATCHING && writerArrived()) {
            stopWatching();
            raiseFault(deviceFault(DeviceError::SharingViolation), location);
        }
    }

    void stopWatching() {
        if (watched_ != NOT_WATCHING) {
            releaseLease(watched_);
            watched_ = NOT_WATCHING;
        }
    }

    const OpenFile& opened(FileHandle file) const {
        return *std::find_if(openFiles_.begin(), openFiles_.end(),
                             [&](const OpenFile& open) { return open.fd == file.id; });
    }

    // Whether the file is one that the run has open itself.
    bool isOpen(const struct stat& status) const {
        return std::any_of(openFiles_.begin(), openFiles_.end(),
                           [&](const OpenFile& open) { return isSameInode(open.status, status); });
    }

    FileHandle openWithoutFollowing(std::string_view name, Access access, int flags,
                                    IfMissing ifMissing, mode_t mode, Location location) {
        return withMemoryCheck(location, [&] {
            return adoptNamed(openByName(walks_, name, access, flags, ifMissing, mode, location),
                              location);
        });
    }

    // A file that the open made goes into its folder's listing, as a record may name it in
    // another case.
    FileHandle adoptNamed(const NamedOpen& opened, Location location) {
        const FileHandle file = adopt(opened.fd, opened.status, location);
        if (!opened.walked.status) {
            noteNewFile(walks_, opened.walked);
        }
        return file;
    }

    // Takes a freshly opened descriptor, with its status, onto the list of open files, or closes
    // it again when it turns out not to be a plain disk file after all.
    FileHandle adopt(int fd, const struct stat& status, Location location) {
        try {
            refuseUnlessPlainFile(status, Access::Read, location);
            openFiles_.push_back(OpenFile{.fd = fd, .status = status});
        } catch (...) {
            ::close(fd);  // nothing was written through it
            throw;
        }
        return FileHandle{fd};
    }

    std::vector<OpenFile> openFiles_;  // in the order of opening
    int watched_ = NOT_WATCHING;       // the descriptor that holds a lease
    NameWalks walks_{walkCalls()};     // the folders held and listed during the run
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace touchlog
