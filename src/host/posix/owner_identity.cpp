#include "host/posix/owner_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/posix/capabilities.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr uid_t SUPERUSER = 0;
constexpr int USUAL_GROUP_COUNT = 32;

// What the user database answers for a user that it does not know; anything else is trouble
// with the database itself (no memory, no descriptor, a read error).
bool isUnknownUser(int errnoValue) {
    return errnoValue == 0 || errnoValue == ENOENT || errnoValue == ESRCH || errnoValue == EBADF ||
           errnoValue == EPERM;
}

// The groups a login of the user would have, and the file's group, which becomes the primary
// one. A user that the database does not know has that group alone.
std::vector<gid_t> groupsFor(uid_t user, gid_t fileGroup, Location location) {
    std::vector<gid_t> groups{fileGroup};
    errno = 0;
    const passwd* const entry = ::getpwuid(user);
    if (entry == nullptr) {
        if (!isUnknownUser(errno)) {
            raiseErrno(errno, location);
        }
        return groups;
    }
    std::vector<gid_t> known(USUAL_GROUP_COUNT);
    int count = static_cast<int>(known.size());
    while (::getgrouplist(entry->pw_name, entry->pw_gid, known.data(), &count) < 0) {
        known.resize(std::max(static_cast<std::size_t>(count), known.size() * 2));
        count = static_cast<int>(known.size());
    }
    known.resize(static_cast<std::size_t>(count));
    for (const gid_t group : known) {
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
            groups.push_back(group);
        }
    }
    return groups;
}

bool isInGroup(gid_t group, Location location) {
    if (::getegid() == group) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count < 0 || ::getgroups(count, groups.data()) < 0) {
        raiseErrno(errno, location);
    }
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

void actAsOwner(const struct stat& file, Location location) {
    if (::geteuid() != SUPERUSER) {
        // A member of the board's group could write the log, but the new log would be its own:
        // the board could no longer write to it, and no lease would watch the board's writes.
        if (file.st_uid != ::geteuid() || !isInGroup(file.st_gid, location)) {
            raiseErrno(EACCES, location);
        }
        return;
    }
    if (file.st_uid == SUPERUSER) {
        return;
    }
    const std::vector<gid_t> groups = groupsFor(file.st_uid, file.st_gid, location);
    // Groups first and the user last: once the user is changed, nothing else may be changed.
    if (::setgroups(groups.size(), groups.data()) != 0 ||
        ::setresgid(file.st_gid, file.st_gid, file.st_gid) != 0 ||
        ::setresuid(file.st_uid, file.st_uid, file.st_uid) != 0) {
        raiseErrno(errno, location);
    }
    dropCapabilities(location);
}

}  // namespace touchlog
