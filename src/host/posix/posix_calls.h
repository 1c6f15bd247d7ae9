// The system calls of the POSIX host's file system: every call through which it reaches files,
// folders, leases, access lists and its own identity goes through one interface, handed to the
// file system when it is made, as SQLite hands its VFS the table aSyscall[]. The host's own
// makes the calls themselves; a test hands in its own, to count them or to make any one of them
// fail.
//
// One convention, in the calls and in every helper of the host that makes them: a result of 0 or
// more (a descriptor, a count, a size) is success, a negative errno is failure, and errno itself
// is never read after a call. At the file system's methods a failure becomes the Failure of its
// step (posix_errors.h). The console, which cannot fail a run, and the readying of the process
// at its start, before there is a file system, make their calls themselves.
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>

namespace touchlog {

struct FolderListing;

/// The marks that a file system keeps for a file beside its permission bits, which refuse a
/// write whatever the bits say.
struct FileMarks {
    bool known = false;  // the file system tells both
    bool appendOnly = false;
    bool immutable = false;
};

/// Each method is the system call it is named after, with its result as the convention above
/// says.
class PosixCalls {
  public:
    virtual ~PosixCalls() = default;

    virtual int openAt(int folder, const char* name, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    /// fstatat of the entry itself, never of what a link leads to.
    virtual int statusAt(int folder, const char* name, struct stat& status) = 0;
    virtual int statusOf(int fd, struct stat& status) = 0;
    /// statx of the file that the descriptor holds (AT_EMPTY_PATH), also one opened as a look at
    /// it (O_PATH): its status as fstat gives it, and its marks.
    virtual int statusWithMarks(int fd, struct stat& status, FileMarks& marks) = 0;
    /// readlinkat, for the whole target however long it is.
    virtual int readLinkAt(int folder, const char* name, std::string& target) = 0;
    virtual int fileSystemOf(int fd, struct statfs& fileSystem) = 0;
    /// fdopendir of a readable descriptor of the folder held as `folder` (which may be a look at
    /// it, O_PATH), and the names of all its entries but . and .. added to the listing.
    virtual int listFolder(int folder, FolderListing& listing) = 0;
    /// faccessat with the effective ids.
    virtual int accessAt(int folder, const char* name, int mode, int flags) = 0;

    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t readAt(int fd, void* buffer, std::size_t size, off_t position) = 0;
    virtual ssize_t write(int fd, const void* bytes, std::size_t size) = 0;
    virtual ssize_t writeAt(int fd, const void* bytes, std::size_t size, off_t position) = 0;
    virtual off_t seek(int fd, off_t offset, int whence) = 0;
    virtual int truncate(int fd, off_t size) = 0;
    /// futimens to the current time.
    virtual int stampNow(int fd) = 0;
    /// utimensat(fd, "", NULL, AT_EMPTY_PATH): the file that the descriptor holds dated now, also
    /// one opened as a look at it (O_PATH), which futimens refuses. Linux 5.8 and later; before,
    /// EINVAL whatever the descriptor.
    virtual int stampNowThrough(int fd) = 0;
    virtual int sync(int fd) = 0;
    virtual int syncFileSystem(int fd) = 0;

    /// fcntl(F_OFD_SETLK) of the whole file: an open-file lock of the type (F_WRLCK, F_UNLCK),
    /// never waiting.
    virtual int lockOpenFile(int fd, short type) = 0;
    /// fcntl(F_SETLEASE): a lease of the type (F_RDLCK, F_WRLCK), or none (F_UNLCK).
    virtual int setLease(int fd, int type) = 0;
    /// fcntl(F_GETLEASE): the type of the lease that the descriptor holds now.
    virtual int leaseOf(int fd) = 0;
    /// fcntl(F_DUPFD_CLOEXEC, 0): a second descriptor of the same open file.
    virtual int duplicate(int fd) = 0;

    virtual int changeMode(int fd, mode_t mode) = 0;
    virtual int changeOwner(int fd, uid_t user, gid_t group) = 0;
    virtual ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) = 0;
    virtual int setAttribute(int fd, const char* name, const void* value, std::size_t size) = 0;
    virtual int removeAttribute(int fd, const char* name) = 0;

    /// renameat2.
    virtual int renameAt(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) = 0;
    virtual int linkAt(int fromFolder, const char* from, int toFolder, const char* to) = 0;
    virtual int unlinkAt(int folder, const char* name) = 0;

    virtual int setGroups(std::size_t count, const gid_t* groups) = 0;
    /// setresgid and setresuid, all three ids at once.
    virtual int setGroupIds(gid_t group) = 0;
    virtual int setUserIds(uid_t user) = 0;
    /// prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL).
    virtual int clearAmbientCapabilities() = 0;
    virtual int getCapabilities(__user_cap_header_struct& header, __user_cap_data_struct* sets) = 0;
    virtual int setCapabilities(__user_cap_header_struct& header,
                                const __user_cap_data_struct* sets) = 0;
};

/// The calls of this host.
PosixCalls& systemCalls();

/// Not an errno: what an open or a step of a walk fails with when another file was put where its
/// look found one. Beyond every errno, whose values stay below 4096.
constexpr int ANOTHER_FILE_MEANWHILE = -4096;

/// A descriptor that the host opened, closed when it goes: one that nothing was written through,
/// or whose writes are made sure of otherwise, so that nothing is lost when its close fails.
class Descriptor {
  public:
    Descriptor(PosixCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : calls_(other.calls_), fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            calls_ = other.calls_;
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    /// Hands the descriptor over, to be closed by whoever takes it.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) {
            calls_->close(std::exchange(fd_, -1));  // nothing to lose: see the class
        }
    }

  private:
    PosixCalls* calls_;
    int fd_;
};

}  // namespace touchlog
