#include "host/posix/copy_permissions.h"

#include <sys/xattr.h>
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
bool isWithoutAcl(int errnoValue) {
    return errnoValue == ENODATA || errnoValue == EOPNOTSUPP;
}

// False when the file has no access ACL.
bool readAccessAcl(int fd, std::vector<char>& acl, Location location) {
    while (true) {
        const ssize_t size = ::fgetxattr(fd, ACCESS_ACL, nullptr, 0);
        if (size >= 0) {
            acl.resize(static_cast<std::size_t>(size));
            const ssize_t read = ::fgetxattr(fd, ACCESS_ACL, acl.data(), acl.size());
            if (read >= 0) {
                acl.resize(static_cast<std::size_t>(read));
                return true;
            }
        }
        if (isWithoutAcl(errno)) {
            return false;
        }
        if (errno != ERANGE) {  // an ACL that grew between the two looks is read again
            raiseErrno(errno, location);
        }
    }
}

// Without it, an entry for a user of the board would be lost; with an ACL that the copy took
// from its folder's default ACL, users that the log shuts out would get in.
void matchAccessAcl(int fd, int from, Location location) {
    std::vector<char> acl;
    if (readAccessAcl(from, acl, location)) {
        if (::fsetxattr(fd, ACCESS_ACL, acl.data(), acl.size(), 0) != 0) {
            raiseErrno(errno, location);
        }
    } else if (::fremovexattr(fd, ACCESS_ACL) != 0 && !isWithoutAcl(errno)) {
        raiseErrno(errno, location);
    }
}

}  // namespace

void refuseUnlessOwnFile(const struct stat& status, Location location) {
    if (status.st_uid != ::geteuid()) {
        refuse(Cause::OtherUsersCopy, location);
    }
}

void keepToOwner(int fd, const struct stat& status, Location location) {
    if ((status.st_mode & PERMISSION_BITS) != OWN_COPY_MODE && ::fchmod(fd, OWN_COPY_MODE) != 0) {
        raiseErrno(errno, location);
    }
}

void giveSamePermissions(int fd, int from, const struct stat& fromStatus, Location location) {
    struct stat own;
    if (::fstat(fd, &own) != 0) {
        raiseErrno(errno, location);
    }
    // The owner may give the file any group of its own; only root may give it another owner.
    const bool ownerDiffers = own.st_uid != fromStatus.st_uid || own.st_gid != fromStatus.st_gid;
    if (ownerDiffers && ::fchown(fd, fromStatus.st_uid, fromStatus.st_gid) != 0) {
        raiseErrno(errno, location);
    }
    // A change of owner may have cleared the set-id bits. The bits come before the ACL, whose
    // mask they would otherwise overwrite.
    const mode_t wanted = fromStatus.st_mode & PERMISSION_BITS;
    if ((ownerDiffers || (own.st_mode & PERMISSION_BITS) != wanted) && ::fchmod(fd, wanted) != 0) {
        raiseErrno(errno, location);
    }
    matchAccessAcl(fd, from, location);
}

}  // namespace touchlog
