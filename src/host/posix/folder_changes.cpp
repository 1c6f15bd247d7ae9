#include "host/posix/folder_changes.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {

// The held descriptor may only look at the folder (O_PATH), which fsync refuses; a readable one
// of the very same folder syncs it.
void syncFolder(int folder, Location location) {
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
        raiseErrno(errno, location);
    }
    if (::fsync(readable) != 0) {
        const int syncError = errno;
        ::close(readable);  // the sync error is the one worth reporting
        raiseErrno(syncError, location);
    }
    if (::close(readable) != 0) {
        raiseErrno(errno, location);
    }
}

bool exchangeNames(int folderA, const char* a, int folderB, const char* b) {
    return ::renameat2(folderA, a, folderB, b, RENAME_EXCHANGE) == 0;
}

bool cannotExchange(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOSYS || errnoValue == EOPNOTSUPP;
}

}  // namespace touchlog
