#include "host/posix/upload_syncs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {

// How an upload's new date, a file made for a missing upload and that file's entry in its folder
// are put on the medium, and why this way.
//
// POSIX promises it file by file: fsync makes a file's data and times last (with synchronized
// I/O); for a new file's name in its folder it promises nothing, and Linux asks for an fsync of
// the folder too. Linux also has syncfs, which POSIX lacks: it writes everything pending on one
// file system and waits for it, which its manual gives as the promise of an fsync of every file
// there, folders included. An fsync costs a commit of the journal for each upload and each folder
// that gained one; a syncfs costs one commit however many uploads there are, but also waits for
// whatever other programs left pending on that file system, which no bound limits. Measured on
// ext4 here with nothing else pending: one upload 0.4 ms by fsync against 1.0 ms by syncfs,
// sixteen 10 ms against 1.4 ms, sixty-four 25 ms against 3.6 ms; a whole run with eight uploads
// took 2.7 ms more than without any of these syncs, one with nine (by syncfs) 0.3 ms more; and
// one syncfs just after a build took 390 ms. So up to eight uploads, each one (and each folder
// that gained one) is synced by itself, which costs a few milliseconds at most and waits for
// nothing but the run's own writes; past that, one syncfs of each file system that holds one.
//
// Write-back can fail after a write was taken. fsync reports such a failure since Linux 4.13,
// syncfs only since 5.8, before which it waits for the writes all the same but reports nothing.
// Either is sure to report only what failed after its descriptor was opened, so the descriptor
// kept is one of the upload, opened before anything was written through it: one opened at the
// sync could miss a failure that came earlier. Past eight uploads, one dated through a look at it
// (O_PATH) has no descriptor that syncfs takes: a readable one of its folder, opened before the
// first upload on that file system is dated, stands for the file system instead, as syncfs
// reports what failed there since that descriptor was opened. A folder's descriptor for an fsync
// of the folder is opened at the sync, as nothing that the run writes goes through it.

namespace {

bool isOnDevice(const UploadToSync& upload, dev_t device) {
    return upload.device == device;
}

// Whether a descriptor that syncs the file system whole is kept for it.
bool isKept(const UploadSyncs& syncs, dev_t device) {
    return std::any_of(syncs.uploads.begin(), syncs.uploads.end(),
                       [&](const UploadToSync& upload) { return isOnDevice(upload, device); });
}

// Past the uploads that are synced one by one: a descriptor of the first upload on each file
// system is kept, the others closed.
void keepOnePerFileSystem(UploadSyncs& syncs) {
    syncs.fileSystemsWhole = true;
    std::vector<UploadToSync> kept;
    kept.reserve(syncs.uploads.size());
    for (UploadToSync& upload : syncs.uploads) {
        if (std::none_of(kept.begin(), kept.end(), [&](const UploadToSync& other) {
                return isOnDevice(other, upload.device);
            })) {
            kept.push_back(
                UploadToSync{.device = upload.device, .fd = std::move(upload.fd), .madeInto = {}});
        }
    }
    syncs.uploads = std::move(kept);
}

// Syncs the folder through a descriptor that may read it, as fsync needs one. A folder that the
// run may only search cannot be opened so: its file system is synced whole instead.
int syncFolderOf(PosixCalls& calls, const UploadToSync& upload) {
    const int opened =
        calls.openAt(upload.madeInto->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (opened < 0) {
        return opened == -EACCES ? calls.syncFileSystem(upload.fd.get()) : opened;
    }
    const Descriptor readable(calls, opened);
    return calls.sync(readable.get());
}

}  // namespace

bool beginsPastOneByOne(UploadSyncs& syncs) {
    if (!syncs.fileSystemsWhole && syncs.uploads.size() == UPLOADS_SYNCED_ONE_BY_ONE) {
        keepOnePerFileSystem(syncs);
    }
    return syncs.fileSystemsWhole;
}

bool keepFileSystemOf(PosixCalls& calls, UploadSyncs& syncs, dev_t device,
                      const HeldFolder& folder) {
    if (isKept(syncs, device)) {
        return true;
    }
    if (folder.status.st_dev != device) {
        return false;
    }
    const int opened = calls.openAt(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (opened < 0) {
        return false;  // the upload's own descriptor, opened the other way, will do
    }
    Descriptor kept(calls, opened);
    syncs.uploads.push_back(UploadToSync{.device = device, .fd = std::move(kept), .madeInto = {}});
    return true;
}

void noteUpload(PosixCalls& calls, UploadSyncs& syncs, int fd, const struct stat& status,
                const FolderRef& madeInto, Location location) {
    if (isPastOneByOne(syncs) && isKept(syncs, status.st_dev)) {
        return;
    }
    Descriptor kept(calls, orRaise(calls.duplicate(fd), location));
    syncs.uploads.push_back(UploadToSync{.device = status.st_dev,
                                         .fd = std::move(kept),
                                         .madeInto = syncs.fileSystemsWhole ? nullptr : madeInto});
}

void syncUploadsNoted(PosixCalls& calls, UploadSyncs& syncs, Location location) {
    int firstError = 0;
    const auto note = [&](int error) {
        if (firstError == 0 && error < 0) {
            firstError = error;
        }
    };
    for (const UploadToSync& upload : syncs.uploads) {
        const int fd = upload.fd.get();
        note(syncs.fileSystemsWhole ? calls.syncFileSystem(fd) : calls.sync(fd));
        if (upload.madeInto) {
            note(syncFolderOf(calls, upload));
        }
    }
    // Write-back that failed may be told only by the close, so this close is asked.
    for (UploadToSync& upload : syncs.uploads) {
        note(calls.close(upload.fd.release()));
    }
    syncs.uploads.clear();
    syncs.fileSystemsWhole = false;
    if (firstError != 0) {
        raiseError(firstError, location);
    }
}

void forgetUploadsNoted(UploadSyncs& syncs) {
    syncs.uploads.clear();  // the run has failed already; nothing is kept through them
    syncs.fileSystemsWhole = false;
}

}  // namespace touchlog
