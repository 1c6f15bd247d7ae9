// The POSIX host's system calls passed on to others, the host's own unless told: the base of a
// test's calls, which count, watch or fail some of them and leave the rest as they are.
#pragma once

#include <fcntl.h>

#include "host/posix/posix_calls.h"

namespace touchlog::testing {

class ForwardingCalls : public PosixCalls {
  public:
    explicit ForwardingCalls(PosixCalls& next = systemCalls()) : next_(next) {}

    int openAt(int folder, const char* name, int flags, mode_t mode) override {
        return pass("openat", [&] { return next_.openAt(folder, name, flags, mode); });
    }
    int close(int fd) override {
        return pass("close", [&] { return next_.close(fd); });
    }
    int statusAt(int folder, const char* name, struct stat& status) override {
        return pass("fstatat", [&] { return next_.statusAt(folder, name, status); });
    }
    int statusOf(int fd, struct stat& status) override {
        return pass("fstat", [&] { return next_.statusOf(fd, status); });
    }
    int statusWithMarks(int fd, struct stat& status, FileMarks& marks) override {
        return pass("statx", [&] { return next_.statusWithMarks(fd, status, marks); });
    }
    int readLinkAt(int folder, const char* name, std::string& target) override {
        return pass("readlinkat", [&] { return next_.readLinkAt(folder, name, target); });
    }
    int fileSystemOf(int fd, struct statfs& fileSystem) override {
        return pass("fstatfs", [&] { return next_.fileSystemOf(fd, fileSystem); });
    }
    int listFolder(int folder, FolderListing& listing) override {
        return pass("fdopendir", [&] { return next_.listFolder(folder, listing); });
    }
    int accessAt(int folder, const char* name, int mode, int flags) override {
        return pass("faccessat", [&] { return next_.accessAt(folder, name, mode, flags); });
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        return pass("read", [&] { return next_.read(fd, buffer, size); });
    }
    ssize_t readAt(int fd, void* buffer, std::size_t size, off_t position) override {
        return pass("pread", [&] { return next_.readAt(fd, buffer, size, position); });
    }
    ssize_t write(int fd, const void* bytes, std::size_t size) override {
        return pass("write", [&] { return next_.write(fd, bytes, size); });
    }
    ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t position) override {
        return pass("pwrite", [&] { return next_.writeAt(fd, bytes, size, position); });
    }
    off_t seek(int fd, off_t offset, int whence) override {
        return pass("lseek", [&] { return next_.seek(fd, offset, whence); });
    }
    int truncate(int fd, off_t size) override {
        return pass("ftruncate", [&] { return next_.truncate(fd, size); });
    }
    int stampNow(int fd) override {
        return pass("futimens", [&] { return next_.stampNow(fd); });
    }
    int stampNowThrough(int fd) override {
        return pass("utimensat", [&] { return next_.stampNowThrough(fd); });
    }
    int sync(int fd) override {
        return pass("fsync", [&] { return next_.sync(fd); });
    }
    int syncFileSystem(int fd) override {
        return pass("syncfs", [&] { return next_.syncFileSystem(fd); });
    }
    int lockOpenFile(int fd, short type) override {
        return pass("fcntl:ofdlock", [&] { return next_.lockOpenFile(fd, type); });
    }
    int setLease(int fd, int type) override {
        return pass(type == F_UNLCK ? "fcntl:unlease" : "fcntl:lease",
                    [&] { return next_.setLease(fd, type); });
    }
    int leaseOf(int fd) override {
        return pass("fcntl:getlease", [&] { return next_.leaseOf(fd); });
    }
    int duplicate(int fd) override {
        return pass("fcntl:dup", [&] { return next_.duplicate(fd); });
    }
    int changeMode(int fd, mode_t mode) override {
        return pass("fchmod", [&] { return next_.changeMode(fd, mode); });
    }
    int changeOwner(int fd, uid_t user, gid_t group) override {
        return pass("fchown", [&] { return next_.changeOwner(fd, user, group); });
    }
    ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) override {
        return pass("fgetxattr", [&] { return next_.getAttribute(fd, name, value, size); });
    }
    int setAttribute(int fd, const char* name, const void* value, std::size_t size) override {
        return pass("fsetxattr", [&] { return next_.setAttribute(fd, name, value, size); });
    }
    int removeAttribute(int fd, const char* name) override {
        return pass("fremovexattr", [&] { return next_.removeAttribute(fd, name); });
    }
    int renameAt(int fromFolder, const char* from, int toFolder, const char* to,
                 unsigned flags) override {
        return pass("renameat2",
                    [&] { return next_.renameAt(fromFolder, from, toFolder, to, flags); });
    }
    int linkAt(int fromFolder, const char* from, int toFolder, const char* to) override {
        return pass("linkat", [&] { return next_.linkAt(fromFolder, from, toFolder, to); });
    }
    int unlinkAt(int folder, const char* name) override {
        return pass("unlinkat", [&] { return next_.unlinkAt(folder, name); });
    }
    int setGroups(std::size_t count, const gid_t* groups) override {
        return pass("setgroups", [&] { return next_.setGroups(count, groups); });
    }
    int setGroupIds(gid_t group) override {
        return pass("setresgid", [&] { return next_.setGroupIds(group); });
    }
    int setUserIds(uid_t user) override {
        return pass("setresuid", [&] { return next_.setUserIds(user); });
    }
    int clearAmbientCapabilities() override {
        return pass("prctl", [&] { return next_.clearAmbientCapabilities(); });
    }
    int getCapabilities(__user_cap_header_struct& header, __user_cap_data_struct* sets) override {
        return pass("capget", [&] { return next_.getCapabilities(header, sets); });
    }
    int setCapabilities(__user_cap_header_struct& header,
                        const __user_cap_data_struct* sets) override {
        return pass("capset", [&] { return next_.setCapabilities(header, sets); });
    }

  protected:
    /// Asked before each call, by the name of the system call (openat, fstatat, ...): 0 to make
    /// it, or the negative errno that it fails with instead.
    virtual int before(const char* /*call*/) { return 0; }

    PosixCalls& next_;

  private:
    template <typename Make>
    auto pass(const char* call, const Make& make) -> decltype(make()) {
        if (const int refused = before(call); refused < 0) {
            return refused;
        }
        return make();
    }
};

}  // namespace touchlog::testing
