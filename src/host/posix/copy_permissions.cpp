#include "host/posix/copy_permissions.h"

#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t PERMISSION_BITS = 07777;

}  // namespace

void refuseUnlessOwnFile(const struct stat& status, Location location) {
    if (status.st_uid != ::geteuid()) {
        raiseErrno(EACCES, location);
    }
}

void keepToOwner(int fd, const struct stat& status, Location location) {
    if ((status.st_mode & PERMISSION_BITS) != OWN_COPY_MODE && ::fchmod(fd, OWN_COPY_MODE) != 0) {
        raiseErrno(errno, location);
    }
}

}  // namespace touchlog
