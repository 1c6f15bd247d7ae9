#include "host/posix/walk_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "host/posix/folder_listings.h"

namespace touchlog {
namespace {

constexpr std::string_view THIS_FOLDER = ".";
constexpr std::string_view PARENT_FOLDER = "..";
constexpr std::size_t USUAL_TARGET_LENGTH = 128;

class SystemWalkCalls final : public WalkCalls {
  public:
    int openAt(int folder, const char* name, int flags, mode_t mode) override {
        return ::openat(folder, name, flags, mode);
    }

    int statusAt(int folder, const char* name, struct stat& status) override {
        return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW);
    }

    int statusOf(int fd, struct stat& status) override { return ::fstat(fd, &status); }

    // A target as long as the buffer may have been cut short: then a longer buffer is tried.
    int readLinkAt(int folder, const char* name, std::string& target) override {
        target.resize(USUAL_TARGET_LENGTH);
        while (true) {
            const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
            if (length < 0) {
                return -1;
            }
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                return 0;
            }
            target.resize(target.size() * 2);
        }
    }

    int fileSystemOf(int fd, struct statfs& fileSystem) override {
        return ::fstatfs(fd, &fileSystem);
    }

    // The held descriptor may only be a look at the folder (O_PATH); listing it needs one that
    // reads, of the very same folder.
    int listFolder(int folder, FolderListing& listing) override {
        const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0) {
            return -1;
        }
        DIR* const directory = ::fdopendir(readable);
        if (directory == nullptr) {
            const int openError = errno;
            ::close(readable);  // only read from; the fdopendir error is the one to report
            errno = openError;
            return -1;
        }
        // Opened only for listing, so nothing is lost when closing it fails; but it is closed
        // also when the listing runs out of memory.
        const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name != THIS_FOLDER && name != PARENT_FOLDER) {
                addEntry(listing, name);
            }
        }
        return errno == 0 ? 0 : -1;
    }
};

WalkCalls* callsInUse = nullptr;  // the system's

}  // namespace

WalkCalls& systemWalkCalls() {
    static SystemWalkCalls calls;
    return calls;
}

WalkCalls& walkCalls() {
    return callsInUse != nullptr ? *callsInUse : systemWalkCalls();
}

void useWalkCalls(WalkCalls& calls) {
    callsInUse = &calls;
}

}  // namespace touchlog
