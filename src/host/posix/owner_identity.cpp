#include "host/posix/owner_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr uid_t SUPERUSER = 0;
constexpr int USUAL_GROUP_COUNT = 32;

// The groups a login of the user would have, and the file's group, which becomes the primary
// one. A user that the database does not know has that group alone.
std::vector<gid_t> groupsFor(uid_t user, gid_t fileGroup) {
    std::vector<gid_t> groups{fileGroup};
    const passwd* const entry = ::getpwuid(user);
    if (entry == nullptr) {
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

}  // namespace

void actAsOwner(const struct stat& file, Location location) {
    if (::geteuid() != SUPERUSER || file.st_uid == SUPERUSER) {
        return;
    }
    const std::vector<gid_t> groups = groupsFor(file.st_uid, file.st_gid);
    // Groups first and the user last: once the user is changed, nothing else may be changed.
    if (::setgroups(groups.size(), groups.data()) != 0 ||
        ::setresgid(file.st_gid, file.st_gid, file.st_gid) != 0 ||
        ::setresuid(file.st_uid, file.st_uid, file.st_uid) != 0) {
        raiseErrno(errno, location);
    }
}

}  // namespace touchlog
