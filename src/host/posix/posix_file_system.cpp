#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "failure/memory_check.h"
#include "host/posix/copy_permissions.h"
#include "host/posix/dos_names.h"
#include "host/posix/file_checks.h"
#include "host/posix/folder_changes.h"
#include "host/posix/owner_identity.h"
#include "host/posix/posix_errors.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

constexpr mode_t NORMAL_FILE_MODE = 0666;  // less the umask, as for any new file
// Nothing may wait: a pipe or a device that slips past the checks must not hold up the run, and
// an open that would break the run's own lease on the log must fail rather than wait for it.
constexpr int COMMON_OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

class PosixFileSystem final : public FileSystem {
  public:
    // Only a log that the run may replace: a read-only one would only have its uploads re-dated
    // again by every run, each ending at the replacement.
    FileHandle openForReading(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return openWithoutFollowing(name, Access::Write, O_RDONLY, 0, location);
    }

    void actAsOwnerOf(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        withMemoryCheck(location, [&] { actAsOwner(opened(file).status, location); });
    }

    void lockAgainstOtherRuns(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (::flock(file.id, LOCK_EX | LOCK_NB) != 0) {
            raiseErrno(errno, location);
        }
    }

    void watchForWriters(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        if (takeLease(file.id, LeaseKind::NoWriters, location)) {
            leases_.log = file.id;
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
            const HostPath host = findHostPath(name, folders_);
            struct stat status;
            if (!statusOf(host, LastLink::Keep, status)) {
                raiseNameError(errno, host, location);
            }
            return versionFrom(status);
        });
    }

    bool exists(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            struct stat status;
            return statusOf(findHostPath(name, folders_), LastLink::Keep, status);
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name, folders_);
            struct stat named;
            return statusOf(host, LastLink::Follow, named) &&
                   isSameInode(named, opened(file).status);
        });
    }

    // The copy gets the log's permissions only once it is complete (matchPermissions).
    FileHandle openTemporary(std::string_view name, FileHandle, Location location) override {
        refuseAfterWriter(location);
        return openWithoutFollowing(name, Access::Write, O_RDWR | O_CREAT, OWN_COPY_MODE, location);
    }

    // Whoever else has the copy open could read the log's lines through it, or write into the
    // new log: a leftover is only ever taken over from this user, and only while nobody has it.
    void holdAsOwnCopy(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        refuseUnlessOwnFile(opened(file).status, location);
        if (::flock(file.id, LOCK_EX | LOCK_NB) != 0) {
            raiseErrno(errno, location);
        }
        if (takeLease(file.id, LeaseKind::NoOthers, location)) {
            leases_.copy = file.id;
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

    // Only once it is known to be a file of its own: the copy, and a leftover of an earlier run.
    void empty(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        keepToOwner(file.id, opened(file).status, location);
        if (::ftruncate(file.id, 0) != 0) {
            raiseErrno(errno, location);
        }
    }

    void matchPermissions(FileHandle file, FileHandle like, Location location) override {
        refuseAfterWriter(location);
        withMemoryCheck(location, [&] {
            giveSamePermissions(file.id, like.id, opened(like).status, location);
        });
    }

    std::optional<FileHandle> openUpload(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&]() -> std::optional<FileHandle> {
            const HostPath host = findHostPath(name, folders_);
            refuseFolderName(host, location);
            struct stat status;
            if (statusOf(host, LastLink::Follow, status)) {
                if (isRunFile(status)) {
                    return std::nullopt;
                }
                refuseUnlessPlainFile(status, Access::Write, location);
            }
            bool created = false;
            const int fd = openOrCreate(host, created, location);
            if (fd < 0) {
                raiseNameError(errno, host, location);
            }
            const FileHandle file = adopt(fd, location);
            if (created) {
                addNewFile(folders_, host.path);
            }
            // The name led elsewhere when it was looked at; nothing has been written through it.
            if (isRunFile(opened(file).status, file)) {
                close(file, location);
                return std::nullopt;
            }
            return file;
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

    // A full disk takes what fits and refuses the next request with ENOSPC, which stands for a
    // disk full at the location of the bytes it refused.
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        refuseAfterWriter(location);
        const ssize_t written = ::write(file.id, bytes.data(), bytes.size());
        if (written < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::size_t>(written);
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
        forgetLease(leases_, file.id);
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
        leases_ = Leases{};  // they ended with their descriptors
        if (lastError != 0) {
            raiseErrno(lastError, location);
        }
    }

    // The two files swap names, and only then is it known whether a writer came in time to wait
    // on the old log: it is still under a name then, and goes back to the log's own.
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        withMemoryCheck(location, [&] {
            const HostPath from = findHostPath(replacementName, folders_);
            const HostPath to = findHostPath(targetName, folders_);
            const struct stat held = opened(target).status;
            refuseUnlessPlainFile(held, Access::Write, location);
            refuseUnlessLeasesHold(location);
            // The copy stays open, and so held against other runs, until it has the log's name:
            // let go of any sooner, it could be taken over and emptied by a run on another log
            // with the same temporary name. Its lease goes now, as from the swap on an open of it
            // is the board's open of its new log.
            releaseLease(leases_, replacement.id);
            if (exchangeNames(from.path, to.path)) {
                if (const std::optional<Fault> trouble = troubleAfterSwap(from.path, held)) {
                    const bool swappedBack = exchangeNames(from.path, to.path);
                    const int swapError = errno;
                    releaseLeases(leases_);
                    if (!swappedBack) {
                        raiseErrno(swapError, location);
                    }
                    raiseFault(*trouble, location);
                }
                if (::unlink(from.path.c_str()) != 0) {
                    raiseErrno(errno, location);
                }
            } else if (cannotExchange(errno)) {
                // The file system cannot swap names: a writer that comes between this last look
                // and the rename writes to the old log.
                refuseUnlessLeasesHold(location);
                if (::rename(from.path.c_str(), to.path.c_str()) != 0) {
                    raiseErrno(errno, location);
                }
            } else {
                raiseErrno(errno, location);
            }
            close(replacement, location);
            syncFolderOf(to.path, location);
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
        if (breakNoted(leases_)) {
            releaseLeases(leases_);
            raiseFault(deviceFault(DeviceError::SharingViolation), location);
        }
    }

    // The note of a break may be late or lost (a signal blocked or ignored by another party):
    // the kernel's word on the leases decides before the log changes hands.
    void refuseUnlessLeasesHold(Location location) {
        if (const std::optional<Fault> trouble = troubleWithLeases(leases_)) {
            releaseLeases(leases_);
            raiseFault(*trouble, location);
        }
    }

    // Once the names are swapped, whatever says that the log must go back to its name: the look
    // at the swapped-out file failed or found another file, or a writer came in time to wait on
    // it.
    std::optional<Fault> troubleAfterSwap(const std::string& swappedOut, const struct stat& held) {
        struct stat moved;
        if (::lstat(swappedOut.c_str(), &moved) != 0) {
            return faultForErrno(errno);
        }
        if (!isSameInode(moved, held)) {
            return deviceFault(DeviceError::SharingViolation);
        }
        return troubleWithLeases(leases_);
    }

    const OpenFile& opened(FileHandle file) const {
        return *std::find_if(openFiles_.begin(), openFiles_.end(),
                             [&](const OpenFile& open) { return open.fd == file.id; });
    }

    // Whether the file is one that the run has open itself (other than `except`).
    bool isRunFile(const struct stat& status, FileHandle except = FileHandle{-1}) const {
        return std::any_of(openFiles_.begin(), openFiles_.end(), [&](const OpenFile& open) {
            return open.fd != except.id && isSameInode(open.status, status);
        });
    }

    // Opens the file that the name leads to with the flags, never through a link in its last
    // part; what is there already and is not a plain file is refused before it is opened.
    FileHandle openWithoutFollowing(std::string_view name, Access access, int flags, mode_t mode,
                                    Location location) {
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name, folders_);
            refuseFolderName(host, location);
            struct stat status;
            if (statusOf(host, LastLink::Keep, status)) {
                refuseUnlessPlainFile(status, access, location);
            }
            const int fd = ::open(host.path.c_str(), flags | O_NOFOLLOW | COMMON_OPEN_FLAGS, mode);
            if (fd < 0) {
                raiseNoFollowError(errno, host, location);
            }
            const FileHandle file = adopt(fd, location);
            if ((flags & O_CREAT) != 0) {
                addNewFile(folders_, host.path);  // a record may name it in another case
            }
            return file;
        });
    }

    // An existing file as it is; a missing one created, never through a link and never over a
    // file that appeared meanwhile. A negative result with errno set when neither can be had.
    static int openOrCreate(const HostPath& host, bool& created, Location location) {
        const char* const path = host.path.c_str();
        int fd = ::open(path, O_RDWR | COMMON_OPEN_FLAGS);
        if (fd >= 0 || errno != ENOENT || !host.folderExists) {
            return fd;
        }
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | COMMON_OPEN_FLAGS,
                    NORMAL_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        fd = ::open(path, O_RDWR | COMMON_OPEN_FLAGS);
        if (fd < 0 && errno == ENOENT) {
            raiseErrno(EACCES, location);  // a link to nothing, which is never followed to create
        }
        return fd;
    }

    // Takes a freshly opened descriptor onto the list of open files, or closes it again when it
    // turns out not to be a plain disk file after all.
    FileHandle adopt(int fd, Location location) {
        OpenFile open{.fd = fd, .status = {}};
        if (::fstat(fd, &open.status) != 0) {
            const int statusError = errno;
            ::close(fd);  // nothing written through it; the fstat error is the one to report
            raiseErrno(statusError, location);
        }
        try {
            refuseUnlessPlainFile(open.status, Access::Read, location);
            openFiles_.push_back(open);
        } catch (...) {
            ::close(fd);  // nothing was written through it
            throw;
        }
        return FileHandle{fd};
    }

    std::vector<OpenFile> openFiles_;  // in the order of opening
    Leases leases_;                    // the log's and the copy's, where the kernel grants them
    FolderIndex folders_;              // the folders listed for DOS names during the run
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace touchlog
