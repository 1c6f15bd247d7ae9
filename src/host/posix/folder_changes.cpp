#include "host/posix/folder_changes.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr char HOST_SEPARATOR = '/';

std::string folderOf(const std::string& path) {
    const std::size_t separator = path.rfind(HOST_SEPARATOR);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? std::string(1, HOST_SEPARATOR) : path.substr(0, separator);
}

}  // namespace

void syncFolderOf(const std::string& path, Location location) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        raiseErrno(errno, location);
    }
    if (::fsync(folder) != 0) {
        const int syncError = errno;
        ::close(folder);  // the sync error is the one worth reporting
        raiseErrno(syncError, location);
    }
    if (::close(folder) != 0) {
        raiseErrno(errno, location);
    }
}

bool exchangeNames(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool cannotExchange(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOSYS || errnoValue == EOPNOTSUPP;
}

}  // namespace touchlog
