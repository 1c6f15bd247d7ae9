#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/memory_check.h"
#include "host/posix/dos_names.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t ANY_WRITE_PERMISSION = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr mode_t NORMAL_FILE_MODE = 0666;  // less the umask, as for any new file
// Nothing may wait: a pipe or a device that slips past the checks must not hold up the run.
constexpr int COMMON_OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr char HOST_SEPARATOR = '/';

enum class Access { Read = 1, Write = 2 };

// What DOS could not open as a disk file, or could not write to, is refused as access denied.
// Root would be let through by the permission bits alone, so they are looked at here.
void refuseUnlessPlainFile(const struct stat& status, Access access, Location location) {
    const bool readOnly = (status.st_mode & ANY_WRITE_PERMISSION) == 0;
    if (!S_ISREG(status.st_mode) || (access == Access::Write && readOnly)) {
        raiseErrno(EACCES, location);
    }
}

// The file's status, as finding the name took it or else from the system; false with errno set
// when there is none.
bool statusOf(const HostPath& host, struct stat& status) {
    if (host.status) {
        status = *host.status;
        return true;
    }
    return ::stat(host.path.c_str(), &status) == 0;
}

// A name that does not exist is checked when it is opened; the open then says what is wrong.
void refuseExistingUnlessPlainFile(const HostPath& host, Access access, Location location) {
    struct stat status;
    if (statusOf(host, status)) {
        refuseUnlessPlainFile(status, access, location);
    }
}

[[noreturn]] void raiseNameError(int errnoValue, const HostPath& host, Location location) {
    if (errnoValue == ENOENT && !host.folderExists) {
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    raiseErrno(errnoValue, location);
}

std::string folderOf(const std::string& path) {
    const std::size_t separator = path.rfind(HOST_SEPARATOR);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? std::string(1, HOST_SEPARATOR) : path.substr(0, separator);
}

// The new log is the board's log as before: same permissions and, where this run may give it
// away (as root, from a nightly job), the same owner, so that the board can still write to it.
void keepOwnerAndPermissions(const HostPath& file, const struct stat& target, Location location) {
    struct stat own;
    if (!statusOf(file, own)) {
        raiseNameError(errno, file, location);
    }
    const bool ownerDiffers = own.st_uid != target.st_uid || own.st_gid != target.st_gid;
    if (ownerDiffers && ::geteuid() == 0 &&
        ::chown(file.path.c_str(), target.st_uid, target.st_gid) != 0) {
        raiseNameError(errno, file, location);
    }
    if (::chmod(file.path.c_str(), target.st_mode & PERMISSION_BITS) != 0) {
        raiseNameError(errno, file, location);
    }
}

// A rename is only lasting once the folder that holds the new entry is on the medium too.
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

class PosixFileSystem final : public FileSystem {
  public:
    FileHandle openForReading(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name);
            refuseExistingUnlessPlainFile(host, Access::Read, location);
            const int fd = ::open(host.path.c_str(), O_RDONLY | COMMON_OPEN_FLAGS);
            if (fd < 0) {
                raiseNameError(errno, host, location);
            }
            return adopt(fd, location);
        });
    }

    std::optional<FileHandle> openForUpdate(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&]() -> std::optional<FileHandle> {
            const HostPath host = findHostPath(name);
            refuseExistingUnlessPlainFile(host, Access::Write, location);
            const int fd = ::open(host.path.c_str(), O_RDWR | COMMON_OPEN_FLAGS);
            if (fd < 0) {
                if (errno == ENOENT && host.folderExists) {
                    return std::nullopt;
                }
                raiseNameError(errno, host, location);
            }
            return adopt(fd, location);
        });
    }

    FileHandle create(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name);
            refuseExistingUnlessPlainFile(host, Access::Write, location);
            const int fd = ::open(host.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | COMMON_OPEN_FLAGS,
                                  NORMAL_FILE_MODE);
            if (fd < 0) {
                raiseNameError(errno, host, location);
            }
            return adopt(fd, location);
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name);
            struct stat named;
            if (!statusOf(host, named)) {
                return false;
            }
            struct stat open;
            if (::fstat(file.id, &open) != 0) {
                raiseErrno(errno, location);
            }
            return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
        });
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const HostPath host = findHostPath(name);
            struct stat status;
            if (!statusOf(host, status)) {
                raiseNameError(errno, host, location);
            }
            constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
            return FileVersion{
                .size = static_cast<std::uint64_t>(status.st_size),
                .modifiedNanoseconds =
                    status.st_mtim.tv_sec * NANOSECONDS_PER_SECOND + status.st_mtim.tv_nsec,
            };
        });
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        const ssize_t received = ::read(file.id, buffer.data(), buffer.size());
        if (received < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::size_t>(received);
    }

    void seek(FileHandle file, std::uint64_t position, Location location) override {
        if (::lseek(file.id, static_cast<off_t>(position), SEEK_SET) < 0) {
            raiseErrno(errno, location);
        }
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        const off_t end = ::lseek(file.id, 0, SEEK_END);
        if (end < 0) {
            raiseErrno(errno, location);
        }
        return static_cast<std::uint64_t>(end);
    }

    // POSIX may take part of a write and refuse the rest only on the next attempt; a full disk
    // then shows as ENOSPC, which stands for a short write.
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            const ssize_t written = ::write(file.id, bytes.data() + taken, bytes.size() - taken);
            if (written < 0) {
                raiseErrno(errno, location);
            }
            if (written == 0) {
                break;
            }
            taken += static_cast<std::size_t>(written);
        }
        return taken;
    }

    void stampWithCurrentTime(FileHandle file, Location location) override {
        if (::futimens(file.id, nullptr) != 0) {
            raiseErrno(errno, location);
        }
    }

    void syncToMedium(FileHandle file, Location location) override {
        if (::fsync(file.id) != 0) {
            raiseErrno(errno, location);
        }
    }

    void close(FileHandle file, Location location) override {
        openFiles_.erase(std::remove(openFiles_.begin(), openFiles_.end(), file.id),
                         openFiles_.end());
        if (::close(file.id) != 0) {
            raiseErrno(errno, location);
        }
    }

    void closeAll(Location location) override {
        int lastError = 0;
        for (const int fd : openFiles_) {
            if (::close(fd) != 0) {
                lastError = errno;
            }
        }
        openFiles_.clear();
        if (lastError != 0) {
            raiseErrno(lastError, location);
        }
    }

    void replace(std::string_view replacement, std::string_view target,
                 Location location) override {
        withMemoryCheck(location, [&] {
            const HostPath from = findHostPath(replacement);
            const HostPath to = findHostPath(target);
            struct stat targetStatus;
            if (!statusOf(to, targetStatus)) {
                raiseNameError(errno, to, location);
            }
            refuseUnlessPlainFile(targetStatus, Access::Write, location);
            keepOwnerAndPermissions(from, targetStatus, location);
            if (::rename(from.path.c_str(), to.path.c_str()) != 0) {
                raiseErrno(errno, location);
            }
            syncFolderOf(to.path, location);
        });
    }

  private:
    // Takes a freshly opened descriptor onto the list of open files, or closes it again when it
    // turns out not to be a plain disk file after all.
    FileHandle adopt(int fd, Location location) {
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            const int statusError = errno;
            ::close(fd);  // read-only use so far; the fstat error is the one to report
            raiseErrno(statusError, location);
        }
        try {
            refuseUnlessPlainFile(status, Access::Read, location);
            openFiles_.push_back(fd);
        } catch (...) {
            ::close(fd);  // nothing was written through it
            throw;
        }
        return FileHandle{fd};
    }

    std::vector<int> openFiles_;  // in the order of opening
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace touchlog
