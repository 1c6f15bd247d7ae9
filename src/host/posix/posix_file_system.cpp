#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "failure/memory_check.h"
#include "host/posix/copy_permissions.h"
#include "host/posix/folder_changes.h"
#include "host/posix/owner_identity.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"
#include "host/posix/posix_opens.h"
#include "host/posix/posix_turns.h"
#include "host/posix/upload_syncs.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

class PosixFileSystem final : public FileSystem {
  public:
    explicit PosixFileSystem(std::optional<DriveMap> drives)
        : drives_(std::move(drives)), walks_(walkCalls(), drives_ ? &*drives_ : nullptr) {}

    void takeTurn(std::string_view name, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        refuseAfterWriter(location);
        withMemoryCheck(location, [&] {
            const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
            // A folder that cannot be reached holds no copy: the steps that need it say why.
            if (walked.error != 0 && !cannotBeReached(walked.error)) {
                raiseWalkError(walked, location);
            }
            if (walked.error != 0 || !walked.folder || walked.unknownDrive) {
                return;
            }
            turn_ = takeFolderTurn(walked.folder->fd, bound, waiting);
            if (turn_ >= 0 || cannotBeReached(errno)) {
                return;
            }
            if (errno != EWOULDBLOCK) {
                raiseErrno(errno, location);
            }
            const std::string waited =
                "waited " + std::to_string(bound.count()) + " seconds for it";
            raiseFailure(failureNumberFor(faultForErrno(EWOULDBLOCK)), location, Cause::AnotherRun,
                         waited);
        });
    }

    // Only a log that the run may replace: a read-only one would only have its uploads re-dated
    // again by every run, each ending at the replacement.
    FileHandle openForReading(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        noteLogName(walks_, name);
        return openWithoutFollowing(name, Access::Write, O_RDONLY, IfMissing::Fail, 0, location);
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
            const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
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
            const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
            return walked.error == 0 && walked.status.has_value();
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            const WalkEnd walked = walkName(walks_, name, LastLink::Follow);
            if (walked.error != 0) {
                raiseWalkError(walked, location);
            }
            return walked.status && isSameInode(*walked.status, opened(file).status);
        });
    }

    // The copy gets the log's permissions only once it is complete (matchPermissions).
    FileHandle openTemporary(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return openWithoutFollowing(name, Access::Write, O_RDWR, IfMissing::Create, OWN_COPY_MODE,
                                    location);
    }

    // Whoever else has the copy open could read the log's lines through it, or write into the
    // new log: a leftover is only ever taken over from this user, and only while nobody has it.
    void holdAsOwnCopy(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        refuseUnlessOwnFile(opened(file).status, location);
        lockAgainstOtherRuns(file, location);
        if (takeLease(file.id, LeaseKind::NoOthers, location)) {
            leases_.copy = file.id;
        }
    }

    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            const WalkEnd from = walkName(walks_, name, LastLink::Keep);
            refuseUnlessFolderReached(from, location);
            const WalkEnd to = walkName(walks_, keptName, LastLink::Keep);
            refuseUnlessFolderReached(to, location);
            if (to.status) {
                return false;
            }
            refuseUnlessEntryIs(from.folder->fd, from.last.c_str(), opened(file).status, location);
            return keepNameless(from, to, location);
        });
    }

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        refuseAfterWriter(location);
        // Opening it refused anything but a plain file already.
        const struct stat& own = opened(file).status;
        if (isSameInode(own, opened(log).status)) {
            refuse(Cause::TheLogItself, location);
        }
        if (own.st_nlink != 1) {
            refuse(Cause::HasOtherNames, location);
        }
    }

    // Only once it is known to be a file of its own: the copy, and a leftover of an earlier run.
    void makeEmpty(FileHandle file, Location location) override {
        refuseAfterWriter(location);
        keepToOwner(file.id, opened(file).status, location);
        if (::ftruncate(file.id, 0) != 0) {
            raiseErrno(errno, location);
        }
    }

    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        refuseAfterWriter(location);
        withMemoryCheck(location, [&] {
            giveSamePermissions(file.id, from.id, opened(from).status, location);
        });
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
            const FileHandle file = adoptNamed(*opened, location);
            const bool made = !opened->walked.status;
            noteUpload(uploads_, file.id, opened->status,
                       made ? opened->walked.folder : FolderRef{}, location);
            return file;
        });
    }

    UploadLook lookAtUpload(std::string_view name, Location location) override {
        refuseAfterWriter(location);
        return withMemoryCheck(location, [&] {
            return lookAtUploadByName(
                walks_, name, [this](const struct stat& status) { return isOpen(status); },
                wouldMake_, location);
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

    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        refuseAfterWriter(location);
        const ssize_t received =
            ::pread(file.id, buffer.data(), buffer.size(), static_cast<off_t>(position));
        if (received < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::size_t>(received);
    }

    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        refuseAfterWriter(location);
        const ssize_t written =
            ::pwrite(file.id, bytes.data(), bytes.size(), static_cast<off_t>(position));
        if (written < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::size_t>(written);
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

    // See upload_syncs.cpp for how, and what it promises.
    void syncUploads(Location location) override {
        refuseAfterWriter(location);
        syncUploadsNoted(uploads_, location);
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
        if (turn_ >= 0) {
            ::close(turn_);  // only ever a lock; the next run's turn begins
            turn_ = -1;
        }
        forgetUploadsNoted(uploads_);
        if (lastError != 0) {
            raiseErrno(lastError, location);
        }
    }

    // The two files swap names, and only then is it known whether a writer came in time to wait
    // on the old log: it is still under a name then, and goes back to the log's own. Whoever may
    // write the folder could put another file under either name meanwhile, so both names are
    // looked at right before the swap and right after it.
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        withMemoryCheck(location, [&] {
            const WalkEnd from = walkName(walks_, replacementName, LastLink::Keep);
            refuseUnlessFolderReached(from, location);
            const WalkEnd to = walkName(walks_, targetName, LastLink::Keep);
            refuseUnlessFolderReached(to, location);
            const int fromFolder = from.folder->fd;
            const int toFolder = to.folder->fd;
            const struct stat held = opened(target).status;
            const struct stat copy = opened(replacement).status;
            refuseUnlessPlainFile(held, Access::Write, location);
            refuseUnlessLeasesHold(location);
            // The copy stays open, and so held against other runs, until it has the log's name:
            // let go of any sooner, it could be taken over and emptied by a run on another log
            // with the same temporary name. Its lease goes now, as from the swap on an open of it
            // is the board's open of its new log.
            releaseLease(leases_, replacement.id);
            refuseUnlessEntryIs(fromFolder, from.last.c_str(), copy, location);
            if (exchangeNames(fromFolder, from.last.c_str(), toFolder, to.last.c_str())) {
                const Trouble oldLogGone =
                    troubleUnlessEntryIs(fromFolder, from.last.c_str(), held);
                Trouble trouble = oldLogGone;
                if (!trouble.fault) {
                    trouble = troubleUnlessEntryIs(toFolder, to.last.c_str(), copy);
                }
                if (!trouble.fault) {
                    trouble = leaseTrouble();
                }
                if (trouble.fault) {
                    // Back, unless another file is seen where the old log should be: only the old
                    // log put back under its name restores it.
                    const bool swapBack = oldLogGone.cause != Cause::AnotherFileInPlace;
                    const bool swappedBack =
                        swapBack &&
                        exchangeNames(fromFolder, from.last.c_str(), toFolder, to.last.c_str());
                    const int swapError = errno;
                    releaseLeases(leases_);
                    if (swapBack && !swappedBack) {
                        raiseErrno(swapError, location);
                    }
                    raise(trouble, location);
                }
                if (::unlinkat(fromFolder, from.last.c_str(), 0) != 0) {
                    raiseErrno(errno, location);
                }
            } else if (cannotExchange(errno)) {
                // The file system cannot swap names: a writer that comes between this last look
                // and the rename writes to the old log.
                refuseUnlessLeasesHold(location);
                if (::renameat(fromFolder, from.last.c_str(), toFolder, to.last.c_str()) != 0) {
                    raiseErrno(errno, location);
                }
                refuseUnlessEntryIs(toFolder, to.last.c_str(), copy, location);
            } else {
                raiseErrno(errno, location);
            }
            close(replacement, location);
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
        if (breakNoted(leases_)) {
            releaseLeases(leases_);
            raise(writerArrived(), location);
        }
    }

    // What keeps the log from changing hands, and why.
    struct Trouble {
        std::optional<Fault> fault;
        Cause cause = Cause::None;
    };

    static Trouble writerArrived() {
        return {deviceFault(DeviceError::SharingViolation), Cause::WriterArrived};
    }

    // The kernel's word on the leases: a break is a program that came.
    Trouble leaseTrouble() const {
        const std::optional<Fault> fault = troubleWithLeases(leases_);
        if (fault && fault->kind == FaultKind::Device &&
            fault->code == static_cast<std::uint16_t>(DeviceError::SharingViolation)) {
            return writerArrived();
        }
        return {fault};
    }

    // The note of a break may be late or lost (a signal blocked or ignored by another party):
    // the kernel's word on the leases decides before the log changes hands.
    void refuseUnlessLeasesHold(Location location) {
        if (const Trouble trouble = leaseTrouble(); trouble.fault) {
            releaseLeases(leases_);
            raise(trouble, location);
        }
    }

    [[noreturn]] static void raise(const Trouble& trouble, Location location) {
        raiseFailure(failureNumberFor(*trouble.fault), location, trouble.cause, {});
    }

    // The entry of the walk `from` takes the name that the walk `to` found free, never over a file
    // that came there meanwhile; false where one did.
    static bool keepNameless(const WalkEnd& from, const WalkEnd& to, Location location) {
        const int fromFolder = from.folder->fd;
        const int toFolder = to.folder->fd;
        if (::renameat2(fromFolder, from.last.c_str(), toFolder, to.last.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        if (!cannotExchange(errno)) {
            raiseErrno(errno, location);
        }
        // A file system that cannot rename without replacing: a second name, then the first gone.
        if (::linkat(fromFolder, from.last.c_str(), toFolder, to.last.c_str(), 0) != 0) {
            if (errno == EEXIST) {
                return false;
            }
            raiseErrno(errno, location);
        }
        if (::unlinkat(fromFolder, from.last.c_str(), 0) != 0) {
            raiseErrno(errno, location);
        }
        return true;
    }

    // Why a walk or an open may find no way to a folder: errors of the name, not of the system.
    static bool cannotBeReached(int errnoValue) {
        return errnoValue == ENOENT || errnoValue == ENOTDIR || errnoValue == EACCES ||
               errnoValue == EPERM || errnoValue == ELOOP || errnoValue == ENAMETOOLONG ||
               errnoValue == REPLACED_MEANWHILE;
    }

    // Nothing while the folder's entry of that name is the file of the status; otherwise the look
    // failed, or another file was put there.
    static Trouble troubleUnlessEntryIs(int folder, const char* name, const struct stat& expected) {
        struct stat there;
        if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
            return {faultForErrno(errno)};
        }
        if (!isSameInode(there, expected)) {
            return {deviceFault(DeviceError::SharingViolation), Cause::AnotherFileInPlace};
        }
        return {};
    }

    void refuseUnlessEntryIs(int folder, const char* name, const struct stat& expected,
                             Location location) {
        if (const Trouble trouble = troubleUnlessEntryIs(folder, name, expected); trouble.fault) {
            releaseLeases(leases_);
            raise(trouble, location);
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

    std::optional<DriveMap> drives_;   // the sysop's map of DOS drives, if any
    std::vector<OpenFile> openFiles_;  // in the order of opening
    Leases leases_;                    // the log's and the copy's, where the kernel grants them
    WalkCache walks_;                  // the folders held and listed during the run
    UploadSyncs uploads_;              // to be synced before the copy that marks them
    int turn_ = -1;                    // holds the lock of this run's turn in the copy's folder
    std::set<std::pair<FolderId, std::string>> wouldMake_;  // what a dry run's looks found missing
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem(std::optional<DriveMap> drives) {
    return std::make_unique<PosixFileSystem>(std::move(drives));
}

}  // namespace touchlog
