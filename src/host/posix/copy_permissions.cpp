#include "host/posix/copy_permissions.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t PERMISSION_BITS = 07777;
// Where Linux keeps a file's access ACL; copied as it is, without reading its entries.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// The file has no ACL, or its file system keeps none.
bool isWithoutAcl(int error) {
    return error == -ENODATA || error == -EOPNOTSUPP;
}

// False when the file has no access ACL.
bool readAccessAcl(PosixCalls& calls, int fd, std::vector<char>& acl, Location location) {
    while (true) {
        ssize_t result = calls.getAttribute(fd, ACCESS_ACL, nullptr, 0);
        if (result >= 0) {
            acl.resize(static_cast<std::size_t>(result));
            result = calls.getAttribute(fd, ACCESS_ACL, acl.data(), acl.size());
            if (result >= 0) {
                acl.resize(static_cast<std::size_t>(result));
                return true;
            }
        }
        const int error = static_cast<int>(result);
        if (isWithoutAcl(error)) {
            return false;
        }
        if (error != -ERANGE) {  // an ACL that grew between the two looks is read again
            raiseError(error, location);
        }
    }
}

// Without it, an entry for a user of the board would be lost; with an ACL that the copy took
// from its folder's default ACL, users that the log shuts out would get in.
void matchAccessAcl(PosixCalls& calls, int fd, int from, Location location) {
    std::vector<char> acl;
    if (readAccessAcl(calls, from, acl, location)) {
        orRaise(calls.setAttribute(fd, ACCESS_ACL, acl.data(), acl.size()), location);
    } else if (const int removed = calls.removeAttribute(fd, ACCESS_ACL);
               removed < 0 && !isWithoutAcl(removed)) {
        raiseError(removed, location);
    }
}

}  // namespace

void refuseUnlessOwnFile(const struct stat& status, Location location) {
    if (status.st_uid != ::geteuid()) {
        refuse(Cause::OtherUsersCopy, location);
    }
}

void keepToOwner(PosixCalls& calls, int fd, const struct stat& status, Location location) {
    if ((status.st_mode & PERMISSION_BITS) != OWN_COPY_MODE) {
        orRaise(calls.changeMode(fd, OWN_COPY_MODE), location);
    }
}

void giveSamePermissions(PosixCalls& calls, int fd, int from, const struct stat& fromStatus,
                         Location location) {
    struct stat own;
    orRaise(calls.statusOf(fd, own), location);
    // The owner may give the file any group of its own; only root may give it another owner.
    const bool ownerDiffers = own.st_uid != fromStatus.st_uid || own.st_gid != fromStatus.st_gid;
    if (ownerDiffers) {
        orRaise(calls.changeOwner(fd, fromStatus.st_uid, fromStatus.st_gid), location);
    }
    // A change of owner may have cleared the set-id bits. The bits come before the ACL, whose
    // mask they would otherwise overwrite.
    const mode_t wanted = fromStatus.st_mode & PERMISSION_BITS;
    if (ownerDiffers || (own.st_mode & PERMISSION_BITS) != wanted) {
        orRaise(calls.changeMode(fd, wanted), location);
    }
    matchAccessAcl(calls, fd, from, location);
}

}  // namespace touchlog
