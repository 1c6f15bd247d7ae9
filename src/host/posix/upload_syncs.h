// What a run has to put on the medium before the copy that marks its uploads as handled: each
// upload that it opened, with the folder that gained it where the run made it, or, past a few
// uploads, each file system that holds one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <vector>

#include "failure/failure.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

// Up to this many uploads, each one is synced by itself; past it, each file system that holds one.
constexpr std::size_t UPLOADS_SYNCED_ONE_BY_ONE = 8;

struct UploadToSync {
    dev_t device;
    Descriptor fd;  // a second descriptor of the upload, or past the uploads synced one by one,
                    // one that reads a folder on its file system; kept until the sync, nothing
                    // is written through it
    FolderRef
        madeInto;  // the folder that the run made the upload in; none for a file that was there
};

struct UploadSyncs {
    std::vector<UploadToSync> uploads;  // one a file system once fileSystemsWhole is set
    bool fileSystemsWhole = false;
};

/// Whether the upload that is to be opened next is past those synced one by one, so that its file
/// system is synced whole. At the first such, one descriptor of each file system is kept of the
/// uploads before.
bool beginsPastOneByOne(UploadSyncs& syncs);
inline bool isPastOneByOne(UploadSyncs& syncs) {
    return syncs.fileSystemsWhole || beginsPastOneByOne(syncs);
}

/// For an upload past those synced one by one, that is to be dated through a look at it (O_PATH),
/// which cannot sync: makes sure that a descriptor that syncs its file system is kept, opened
/// before the upload is dated, so that a write of its date that fails later is told: one kept
/// already, or else one that reads the held folder that it lies in. False, and nothing kept,
/// where the folder lies on another file system or cannot be opened so. Throws std::bad_alloc.
bool keepFileSystemOf(PosixCalls& calls, UploadSyncs& syncs, dev_t device,
                      const HeldFolder& folder);
inline bool holdFileSystemOf(PosixCalls& calls, UploadSyncs& syncs, dev_t device,
                             const HeldFolder& folder) {
    return (!syncs.uploads.empty() && syncs.uploads.back().device == device) ||
           keepFileSystemOf(calls, syncs, device, folder);
}

/// Notes an upload that has just been opened as `fd`, before anything is written through it, with
/// the folder that it was made in when the run made it (null otherwise). Throws the Failure of a
/// refused descriptor at the location, and std::bad_alloc.
void noteUpload(PosixCalls& calls, UploadSyncs& syncs, int fd, const struct stat& status,
                const FolderRef& madeInto, Location location);

/// Puts every noted upload, and the folders that gained one, on the medium, and lets go of the
/// descriptors, which are closed whatever happens. Throws the Failure of the first refusal after
/// all of them are done.
void syncUploadsNoted(PosixCalls& calls, UploadSyncs& syncs, Location location);

/// Lets go of the descriptors without a sync, for a run that ends before it.
void forgetUploadsNoted(UploadSyncs& syncs);

}  // namespace touchlog
