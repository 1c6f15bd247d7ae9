#include "host/posix/posix_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/posix/folder_listings.h"

namespace touchlog {
namespace {

constexpr std::string_view THIS_FOLDER = ".";
constexpr std::string_view PARENT_FOLDER = "..";
constexpr std::size_t USUAL_TARGET_LENGTH = 128;

// What fstat would have given of the file, as far as the host reads a status: which file it is,
// its kind and permissions, its names, owner, size and date.
struct stat statusFrom(const struct statx& extended) {
    struct stat status {};
    status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    status.st_ino = extended.stx_ino;
    status.st_mode = extended.stx_mode;
    status.st_nlink = extended.stx_nlink;
    status.st_uid = extended.stx_uid;
    status.st_gid = extended.stx_gid;
    status.st_size = static_cast<off_t>(extended.stx_size);
    status.st_mtim = {extended.stx_mtime.tv_sec, extended.stx_mtime.tv_nsec};
    return status;
}

// The convention: what the call gave where it succeeded, its errno made negative where not.
template <typename Result>
Result outcome(Result result) {
    return result < 0 ? static_cast<Result>(-errno) : result;
}

class SystemCalls final : public PosixCalls {
  public:
    int openAt(int folder, const char* name, int flags, mode_t mode) override {
        return outcome(::openat(folder, name, flags, mode));
    }
    int close(int fd) override { return outcome(::close(fd)); }
    int statusAt(int folder, const char* name, struct stat& status) override {
        return outcome(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW));
    }
    int statusOf(int fd, struct stat& status) override { return outcome(::fstat(fd, &status)); }

    int statusWithMarks(int fd, struct stat& status, FileMarks& marks) override {
        struct statx extended;
        if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) <
            0) {
            return -errno;
        }
        status = statusFrom(extended);
        constexpr std::uint64_t BOTH = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
        marks.known = (extended.stx_attributes_mask & BOTH) == BOTH;
        marks.appendOnly = (extended.stx_attributes & STATX_ATTR_APPEND) != 0;
        marks.immutable = (extended.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
        return 0;
    }

    // A target as long as the buffer may have been cut short: then a longer buffer is tried.
    int readLinkAt(int folder, const char* name, std::string& target) override {
        target.resize(USUAL_TARGET_LENGTH);
        while (true) {
            const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
            if (length < 0) {
                return -errno;
            }
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                return 0;
            }
            target.resize(target.size() * 2);
        }
    }

    int fileSystemOf(int fd, struct statfs& fileSystem) override {
        return outcome(::fstatfs(fd, &fileSystem));
    }

    // The held descriptor may only be a look at the folder (O_PATH); listing it needs one that
    // reads, of the very same folder.
    int listFolder(int folder, FolderListing& listing) override {
        const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0) {
            return -errno;
        }
        DIR* const directory = ::fdopendir(readable);
        if (directory == nullptr) {
            const int error = -errno;
            ::close(readable);  // only read from
            return error;
        }
        // Closed also when the listing runs out of memory; only read from, so nothing is lost
        // when closing it fails.
        const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name != THIS_FOLDER && name != PARENT_FOLDER) {
                addEntry(listing, name);
            }
        }
        return -errno;
    }

    int accessAt(int folder, const char* name, int mode, int flags) override {
        return outcome(::faccessat(folder, name, mode, flags));
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        return outcome(::read(fd, buffer, size));
    }
    ssize_t readAt(int fd, void* buffer, std::size_t size, off_t position) override {
        return outcome(::pread(fd, buffer, size, position));
    }
    ssize_t write(int fd, const void* bytes, std::size_t size) override {
        return outcome(::write(fd, bytes, size));
    }
    ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t position) override {
        return outcome(::pwrite(fd, bytes, size, position));
    }
    off_t seek(int fd, off_t offset, int whence) override {
        return outcome(::lseek(fd, offset, whence));
    }
    int truncate(int fd, off_t size) override { return outcome(::ftruncate(fd, size)); }
    int stampNow(int fd) override { return outcome(::futimens(fd, nullptr)); }
    int stampNowThrough(int fd) override {
        return outcome(::utimensat(fd, "", nullptr, AT_EMPTY_PATH));
    }
    int sync(int fd) override { return outcome(::fsync(fd)); }
    int syncFileSystem(int fd) override { return outcome(::syncfs(fd)); }
    int lockOpenFile(int fd, short type) override {
        struct flock whole {};
        whole.l_type = type;
        whole.l_whence = SEEK_SET;
        return outcome(::fcntl(fd, F_OFD_SETLK, &whole));
    }
    int setLease(int fd, int type) override { return outcome(::fcntl(fd, F_SETLEASE, type)); }
    int leaseOf(int fd) override { return outcome(::fcntl(fd, F_GETLEASE)); }
    int duplicate(int fd) override { return outcome(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }
    int changeMode(int fd, mode_t mode) override { return outcome(::fchmod(fd, mode)); }
    int changeOwner(int fd, uid_t user, gid_t group) override {
        return outcome(::fchown(fd, user, group));
    }
    ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) override {
        return outcome(::fgetxattr(fd, name, value, size));
    }
    int setAttribute(int fd, const char* name, const void* value, std::size_t size) override {
        return outcome(::fsetxattr(fd, name, value, size, 0));
    }
    int removeAttribute(int fd, const char* name) override {
        return outcome(::fremovexattr(fd, name));
    }
    int renameAt(int fromFolder, const char* from, int toFolder, const char* to,
                 unsigned flags) override {
        return outcome(::renameat2(fromFolder, from, toFolder, to, flags));
    }
    int linkAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        return outcome(::linkat(fromFolder, from, toFolder, to, 0));
    }
    int unlinkAt(int folder, const char* name) override {
        return outcome(::unlinkat(folder, name, 0));
    }
    int setGroups(std::size_t count, const gid_t* groups) override {
        return outcome(::setgroups(count, groups));
    }
    int setGroupIds(gid_t group) override { return outcome(::setresgid(group, group, group)); }
    int setUserIds(uid_t user) override { return outcome(::setresuid(user, user, user)); }
    int clearAmbientCapabilities() override {
        return outcome(::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0));
    }
    int getCapabilities(__user_cap_header_struct& header, __user_cap_data_struct* sets) override {
        return static_cast<int>(outcome(::syscall(SYS_capget, &header, sets)));
    }
    int setCapabilities(__user_cap_header_struct& header,
                        const __user_cap_data_struct* sets) override {
        return static_cast<int>(outcome(::syscall(SYS_capset, &header, sets)));
    }
};

}  // namespace

PosixCalls& systemCalls() {
    static SystemCalls calls;
    return calls;
}

}  // namespace touchlog
