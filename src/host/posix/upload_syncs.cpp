#include "host/posix/upload_syncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {

// How an upload's new date, a created file and that file's entry in its folder are put on the
// medium, and why this way.
//
// POSIX promises it file by file: fsync makes a file's data and its times last, with synchronized
// I/O; for a created file's name it promises nothing, and Linux asks for an fsync of the folder as
// well. Linux also has syncfs, which POSIX lacks: it writes everything that is pending on one file
// system and waits for it, which its manual gives as the promise of an fsync of every file there,
// folders included. One syncfs for each file system that holds an upload costs one commit of its
// journal, however many uploads there are; an fsync of each upload costs one commit each, and one
// more for each folder that gained a file. Measured on this host's ext4: one upload 0.3 ms by
// fsync against 0.6 to 1.5 ms by syncfs (which also writes what other programs left pending
// there), four uploads about 1 ms either way, 150 uploads 56 ms against 6 ms, 750 uploads 196 ms
// against 20 ms. Runs with a single upload lose under a millisecond; every busier one gains, and
// after a syncfs of the log's own file system the copy's fsync finds nothing left to write.
//
// Write-back can fail after a write was taken. syncfs reports such a failure since Linux 5.8, for
// what failed since its descriptor was opened; before 5.8 it waits for the writes all the same but
// reports nothing. So the descriptor is one of an upload, opened before anything was written
// through it, and kept: a descriptor opened at the sync would miss failures that came earlier.
// One per file system keeps the run's descriptors few; a folder's own descriptor would do as
// well, but a folder that may only be searched, not read, could not be opened for it.

void noteUploadFileSystem(UploadFileSystems& noted, int fd, const struct stat& status,
                          Location location) {
    if (std::any_of(noted.begin(), noted.end(), [&](const UploadFileSystem& fileSystem) {
            return fileSystem.device == status.st_dev;
        })) {
        return;
    }
    noted.reserve(noted.size() + 1);  // so that a descriptor, once had, is never lost
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        raiseErrno(errno, location);
    }
    noted.push_back(UploadFileSystem{.device = status.st_dev, .fd = kept});
}

void syncUploadFileSystems(UploadFileSystems& noted, Location location) {
    int firstError = 0;
    for (const UploadFileSystem& fileSystem : noted) {
        if (::syncfs(fileSystem.fd) != 0 && firstError == 0) {
            firstError = errno;
        }
        if (::close(fileSystem.fd) != 0 && firstError == 0) {
            firstError = errno;
        }
    }
    noted.clear();
    if (firstError != 0) {
        raiseErrno(firstError, location);
    }
}

void forgetUploadFileSystems(UploadFileSystems& noted) {
    for (const UploadFileSystem& fileSystem : noted) {
        ::close(fileSystem.fd);  // the run has failed already; nothing is kept through it
    }
    noted.clear();
}

}  // namespace touchlog
