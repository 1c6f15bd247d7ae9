#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "host/guarded_file_system.h"
#include "host/posix/copy_permissions.h"
#include "host/posix/folder_changes.h"
#include "host/posix/looked_uploads.h"
#include "host/posix/owner_identity.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"
#include "host/posix/posix_opens.h"
#include "host/posix/posix_swap.h"
#include "host/posix/posix_turns.h"
#include "host/posix/upload_syncs.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

// Every method may run out of memory, and may be refused once a program came for the log or the
// copy: guardedFileSystem keeps both rules for all of them (see makePosixFileSystem).
class PosixFileSystem final : public FileSystem {
  public:
    PosixFileSystem(PosixCalls& calls, std::optional<DriveMap> drives)
        : calls_(calls), drives_(std::move(drives)), walks_(calls, drives_ ? &*drives_ : nullptr) {}

    // The writer's open waits until the run lets go of the log, so that is done at once. The
    // failure names the file that was opened, whatever step the run had come to.
    void refuseAfterWriter(Location) {
        if (breakNoted(leases_)) {
            const LeaseKind broken = brokenLease(calls_, leases_);
            releaseLeases(calls_, leases_);
            raiseFailure(
                failureNumberFor(deviceFault(DeviceError::SharingViolation)),
                broken == LeaseKind::NoWriters ? Location::LogWatch : Location::TemporaryLogLock,
                broken == LeaseKind::NoWriters ? Cause::WriterArrived : Cause::CopyOpened, {});
        }
    }

    void takeTurn(FileHandle log, std::string_view lockName, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        turn_ = takeTurnByLockFile(walks_, lockName, opened(log).status, bound, waiting, location);
    }

    // Only a log that the run may replace: a read-only one would only have its uploads re-dated
    // again by every run, each ending at the replacement.
    FileHandle openForReading(std::string_view name, Location location) override {
        noteLogName(walks_, name);
        NamedOpen opened =
            openByName(walks_, name, Access::Write, O_RDONLY, IfMissing::Fail, 0, location);
        const FileHandle file = adoptNamed(opened, location);
        log_ = LogEntry{opened.walked.folder, opened.walked.last, opened.status};
        return file;
    }

    void actAsOwnerOf(FileHandle file, Location location) override {
        actAsOwner(calls_, opened(file).status, location);
        noteNewRights(walks_);
    }

    void watchForWriters(FileHandle file, Location location) override {
        if (takeLease(calls_, file.id, LeaseKind::NoWriters, location)) {
            leases_.log = file.id;
        }
    }

    FileVersion versionOf(FileHandle file, Location location) override {
        struct stat status;
        orRaise(calls_.statusOf(file.id, status), location);
        return versionFrom(status);
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
        refuseUnlessFolderReached(walked, location);
        if (!walked.status) {
            raiseNameError(-ENOENT, walked, location);
        }
        return versionFrom(*walked.status);
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        const WalkEnd walked = walkName(walks_, name, LastLink::Follow);
        if (walked.error != 0) {
            raiseWalkError(walked, location);
        }
        return walked.status && isSameInode(*walked.status, opened(file).status);
    }

    // The copy gets the log's permissions only once it is complete (matchPermissions).
    FileHandle openTemporary(std::string_view name, Location location) override {
        return openWithoutFollowing(name, Access::Write, O_RDWR, IfMissing::Create, OWN_COPY_MODE,
                                    location);
    }

    std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                  Location location) override {
        const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
        refuseUnlessFolderReached(walked, location);
        refuseFolderName(walked, location);
        if (!walked.status) {
            return std::nullopt;
        }
        refuseUnlessPlainFile(*walked.status, Access::Write, location);
        struct stat status;
        const int fd = openWalked(walks_, walked, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                                  status);
        if (fd < 0) {
            raiseNameError(fd, walked, location);
        }
        return adopt(Descriptor(calls_, fd), status, location);
    }

    void discard(FileHandle copy, std::string_view name, Location location) override {
        const WalkEnd walked = walkName(walks_, name, LastLink::Keep);
        refuseUnlessFolderReached(walked, location);
        refuseUnlessEntryIs(calls_, leases_, walked.folder->fd(), walked.last.c_str(),
                            opened(copy).status, location);
        releaseLease(calls_, leases_, copy.id);
        orRaise(calls_.unlinkAt(walked.folder->fd(), walked.last.c_str()), location);
        close(copy, location);
    }

    void lookAtTurn(FileHandle, std::string_view lockName, Location location) override {
        turn_ = lookAtTurnByLockFile(walks_, lockName, location);
    }

    // Whoever else has the copy open could read the log's lines through it, or write into the
    // new log: a leftover is only ever taken over from this user, and only while nobody has it.
    // Other runs wait for their turn before they come to it.
    void holdAsOwnCopy(FileHandle file, Location location) override {
        refuseUnlessOwnFile(opened(file).status, location);
        if (takeLease(calls_, file.id, LeaseKind::NoOthers, location)) {
            leases_.copy = file.id;
        }
    }

    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override {
        const WalkEnd from = walkName(walks_, name, LastLink::Keep);
        refuseUnlessFolderReached(from, location);
        const WalkEnd to = walkName(walks_, keptName, LastLink::Keep);
        refuseUnlessFolderReached(to, location);
        if (to.status) {
            return false;
        }
        refuseUnlessEntryIs(calls_, leases_, from.folder->fd(), from.last.c_str(),
                            opened(file).status, location);
        if (!keepNameless(calls_, from, to, location)) {
            return false;
        }
        // A listing made before, for DOS names, would take the new name for missing: a complete
        // copy given the log's name is then the log that records name.
        addNewFile(walks_.listings, folderIdOf(to.folder->status), to.last);
        return true;
    }

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        // Opening it refused anything but a plain file already.
        const struct stat& own = opened(file).status;
        if (isSameInode(own, opened(log).status)) {
            refuse(Cause::TheLogItself, location);
        }
        if (own.st_nlink != 1) {
            refuse(Cause::HasOtherNames, location);
        }
    }

    // The run's own open for writing would break its own lease: the lease is given up and taken
    // again once the bytes are on the disk.
    void appendToLog(FileHandle log, std::span<const char> bytes, Location location) override {
        const bool watched = leases_.log == log.id;
        releaseLease(calls_, leases_, log.id);
        const int opened =
            calls_.openAt(log_->folder->fd(), log_->name.c_str(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
        Descriptor appending(calls_, orRaise(opened, location));
        struct stat status;
        orRaise(calls_.statusOf(appending.get(), status), location);
        if (!isSameInode(status, log_->status)) {
            refuse(Cause::AnotherFileInPlace, location);
        }
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t taken = orRaise(
                calls_.write(appending.get(), bytes.data() + written, bytes.size() - written),
                location);
            if (taken == 0) {
                raiseFailure(FailureNumber::DiskFull, location);
            }
            written += static_cast<std::size_t>(taken);
        }
        orRaise(calls_.sync(appending.get()), location);
        orRaise(calls_.close(appending.release()), location);
        if (watched) {
            watchForWriters(log, location);
        }
    }

    void cutShort(FileHandle file, std::uint64_t size, Location location) override {
        orRaise(calls_.truncate(file.id, static_cast<off_t>(size)), location);
    }

    // Only once it is known to be a file of its own: the copy, and a leftover of an earlier run.
    void makeEmpty(FileHandle file, Location location) override {
        keepToOwner(calls_, file.id, opened(file).status, location);
        orRaise(calls_.truncate(file.id, 0), location);
    }

    // The copy is complete and on its way to the disk: another program's open of it, once it may
    // open it at all, can take nothing from the run.
    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        releaseLease(calls_, leases_, file.id);
        giveSamePermissions(calls_, file.id, from.id, opened(from).status, location);
    }

    // A write would take setuid and setgid away and give the medium a page to write for each
    // upload; a date set on the file does neither.
    UploadDating uploadDating() const override { return UploadDating::Stamp; }

    // Past the uploads synced one by one, each is dated through a look at it: four system calls,
    // where an open for writing makes at least five and one more to keep a descriptor for the
    // sync. Up to there, each is opened for writing, and its descriptor is what syncs it.
    std::optional<OpenedUpload> openUpload(std::string_view name, Location location) override {
        if (isPastOneByOne(uploads_) && datesThroughLooks()) {
            LookedUpload looked(calls_);
            switch (openUploadAsLook(walks_, name, openFiles_, uploads_, looked, location)) {
                case LookedOpen::Opened:
                    return OpenedUpload{adopt(std::move(looked.fd), looked.status, location, true), false};
                case LookedOpen::OtherWay:
                    break;
            }
        }
        std::optional<NamedOpen> opened = openUploadByName(walks_, name, runFiles(), location);
        if (!opened) {
            return std::nullopt;
        }
        const FileHandle file = adoptNamed(*opened, location);
        const bool made = !opened->walked.status;
        noteUpload(calls_, uploads_, file.id, opened->status,
                   made ? opened->walked.folder : FolderRef{}, location);
        return OpenedUpload{file, made};
    }

    UploadLook lookAtUpload(std::string_view name, std::span<const std::string_view> runNames,
                            Location location) override {
        return lookAtUploadByName(walks_, name, runNames, runFiles(), wouldMake_, location);
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        return static_cast<std::size_t>(
            orRaise(calls_.read(file.id, buffer.data(), buffer.size()), location));
    }

    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        return static_cast<std::size_t>(orRaise(
            calls_.readAt(file.id, buffer.data(), buffer.size(), static_cast<off_t>(position)),
            location));
    }

    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        return static_cast<std::size_t>(orRaise(
            calls_.writeAt(file.id, bytes.data(), bytes.size(), static_cast<off_t>(position)),
            location));
    }

    void seek(FileHandle file, std::uint64_t position, Location location) override {
        orRaise(calls_.seek(file.id, static_cast<off_t>(position), SEEK_SET), location);
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        return static_cast<std::uint64_t>(orRaise(calls_.seek(file.id, 0, SEEK_END), location));
    }

    // A full disk takes what fits and refuses the next request with ENOSPC, which stands for a
    // disk full at the location of the bytes it refused.
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        return static_cast<std::size_t>(
            orRaise(calls_.write(file.id, bytes.data(), bytes.size()), location));
    }

    // A look at a file dates it as a path, which futimens, which asks for a file open for
    // reading or writing, does not take.
    void stampWithCurrentTime(FileHandle file, Location location) override {
        orRaise(opened(file).lookOnly ? calls_.stampNowThrough(file.id) : calls_.stampNow(file.id),
                location);
    }

    void syncToMedium(FileHandle file, Location location) override {
        orRaise(calls_.sync(file.id), location);
    }

    // See upload_syncs.cpp for how, and what it promises.
    void syncUploads(Location location) override { syncUploadsNoted(calls_, uploads_, location); }

    void close(FileHandle file, Location location) override {
        std::erase_if(openFiles_, [&](const OpenFile& open) { return open.fd == file.id; });
        forgetLease(leases_, file.id);
        orRaise(calls_.close(file.id), location);
    }

    void closeAll(Location location) override {
        int lastError = 0;
        for (const OpenFile& open : openFiles_) {
            if (const int error = calls_.close(open.fd); error < 0) {
                lastError = error;
            }
        }
        openFiles_.clear();
        leases_ = Leases{};  // they ended with their descriptors
        if (turn_) {
            endTurn(calls_, *turn_);  // the next run's turn begins
            turn_.reset();
        }
        forgetUploadsNoted(uploads_);
        wouldMake_.clear();
        log_.reset();
        if (lastError != 0) {
            raiseError(lastError, location);
        }
    }

    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        const WalkEnd from = walkName(walks_, replacementName, LastLink::Keep);
        refuseUnlessFolderReached(from, location);
        const WalkEnd to = walkName(walks_, targetName, LastLink::Keep);
        refuseUnlessFolderReached(to, location);
        const struct stat held = opened(target).status;
        refuseUnlessPlainFile(held, Access::Write, location);
        swapIntoPlace(calls_, leases_, from, replacement.id, opened(replacement).status, to, held,
                      location);
        close(replacement, location);
        syncFolder(calls_, to.folder->fd(), location);
        close(target, location);
    }

  private:
    // Why a walk or an open may find no way to a folder: errors of the name, not of the system.
    static bool cannotBeReached(int error) {
        return error == -ENOENT || error == -ENOTDIR || error == -EACCES || error == -EPERM ||
               error == -ELOOP || error == -ENAMETOOLONG || error == ANOTHER_FILE_MEANWHILE;
    }

    const OpenFile& opened(FileHandle file) const {
        return *std::find_if(openFiles_.begin(), openFiles_.end(),
                             [&](const OpenFile& open) { return open.fd == file.id; });
    }

    RunFiles runFiles() const { return {openFiles_, log_ ? &*log_ : nullptr}; }

    // Whether the kernel dates a file through a look at it, asked once a run.
    bool datesThroughLooks() {
        if (!datesThroughLooks_) {
            datesThroughLooks_ = kernelDatesThroughLooks(calls_);
        }
        return *datesThroughLooks_;
    }

    FileHandle openWithoutFollowing(std::string_view name, Access access, int flags,
                                    IfMissing ifMissing, mode_t mode, Location location) {
        NamedOpen opened = openByName(walks_, name, access, flags, ifMissing, mode, location);
        return adoptNamed(opened, location);
    }

    // A file that the open made goes into its folder's listing, as a record may name it in
    // another case.
    FileHandle adoptNamed(NamedOpen& opened, Location location) {
        const FileHandle file = adopt(std::move(opened.fd), opened.status, location);
        if (!opened.walked.status) {
            noteNewFile(walks_, opened.walked);
        }
        return file;
    }

    // Takes a freshly opened descriptor, with its status, onto the list of open files, or closes
    // it again when it turns out not to be a plain disk file after all, or there is no memory
    // for the list: nothing was written through it yet.
    FileHandle adopt(Descriptor fd, const struct stat& status, Location location,
                     bool lookOnly = false) {
        refuseUnlessPlainFile(status, Access::Read, location);
        openFiles_.push_back(OpenFile{.fd = fd.get(), .status = status, .lookOnly = lookOnly});
        return FileHandle{fd.release()};
    }

    PosixCalls& calls_;
    std::optional<DriveMap> drives_;   // the sysop's map of DOS drives, if any
    std::vector<OpenFile> openFiles_;  // in the order of opening
    Leases leases_;                    // the log's and the copy's, where the kernel grants them
    WalkCache walks_;                  // the folders held and listed during the run
    UploadSyncs uploads_;              // to be synced before the copy that marks them
    std::optional<HeldTurn> turn_;     // this run's, while it lasts
    std::set<std::pair<FolderId, std::string>> wouldMake_;  // what a dry run's looks found missing
    std::optional<LogEntry> log_;                           // the log's own entry, once opened
    std::optional<bool> datesThroughLooks_;
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem(PosixCalls& calls, std::optional<DriveMap> drives) {
    return guardedFileSystem(std::make_unique<PosixFileSystem>(calls, std::move(drives)));
}

}  // namespace touchlog
