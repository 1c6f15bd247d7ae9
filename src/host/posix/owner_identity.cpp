#include "host/posix/owner_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "host/posix/capabilities.h"
#include "host/posix/posix_checks.h"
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

// The groups a login of the user would have, its primary group first; nothing for a user that
// the database does not know.
std::optional<std::vector<gid_t>> groupsOf(uid_t user, Location location) {
    errno = 0;
    const passwd* const entry = ::getpwuid(user);
    if (entry == nullptr) {
        if (!isUnknownUser(errno)) {
            raiseError(-errno, location);
        }
        return std::nullopt;
    }
    std::vector<gid_t> groups(USUAL_GROUP_COUNT);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::max(static_cast<std::size_t>(count), groups.size() * 2));
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

bool isInGroup(gid_t group, Location location) {
    if (::getegid() == group) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count < 0 || ::getgroups(count, groups.data()) < 0) {
        raiseError(-errno, location);
    }
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

void actAsOwner(PosixCalls& calls, const struct stat& file, Location location) {
    if (::geteuid() != SUPERUSER) {
        // A member of the board's group could write the log, but the new log would be its own:
        // the board could no longer write to it, and no lease would watch the board's writes.
        if (file.st_uid != ::geteuid()) {
            refuse(Cause::NotTheOwner, location);
        }
        if (!isInGroup(file.st_gid, location)) {
            refuse(Cause::GroupNotTheOwners, location);
        }
        return;
    }
    // Root keeps its powers for a log of its own: then nobody else may write it, or whoever may
    // would choose what root makes and dates, in root's folders too (an access list that lets a
    // user write shows in the group's bits).
    if (file.st_uid == SUPERUSER) {
        if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            raiseFailure(failureNumberFor(dosFault(DosError::AccessDenied)), location,
                         Cause::RootsLogOthersMayWrite, "give it to the board's user");
        }
        return;
    }
    // The owner's own run could give the new log only a group of its own. Root taking a group
    // that the owner is not in would lend the board's user that group's files: a user who owns
    // a file of another group (a mailbox of the mail group) could make it the board's log.
    const std::optional<std::vector<gid_t>> groups = groupsOf(file.st_uid, location);
    if (!groups) {
        refuse(Cause::UnknownOwner, location);
    }
    if (std::find(groups->begin(), groups->end(), file.st_gid) == groups->end()) {
        refuse(Cause::GroupNotTheOwners, location);
    }
    // Groups first and the user last: once the user is changed, nothing else may be changed.
    orRaise(calls.setGroups(groups->size(), groups->data()), location);
    orRaise(calls.setGroupIds(file.st_gid), location);
    orRaise(calls.setUserIds(file.st_uid), location);
    dropCapabilities(calls, location);
}

}  // namespace touchlog
