#include "host/posix/folder_changes.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {

// The held descriptor may only look at the folder (O_PATH), which fsync refuses; a readable one
// of the very same folder syncs it.
void syncFolder(PosixCalls& calls, int folder, Location location) {
    const int readable =
        orRaise(calls.openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), location);
    const int synced = calls.sync(readable);
    const int closed = calls.close(readable);
    orRaise(synced < 0 ? synced : closed, location);  // the sync error is the one worth telling
}

int exchangeNames(PosixCalls& calls, int folderA, const char* a, int folderB, const char* b) {
    return calls.renameAt(folderA, a, folderB, b, RENAME_EXCHANGE);
}

bool cannotExchange(int error) {
    return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP;
}

}  // namespace touchlog
