#include "host/posix/kernel_files.h"

#include <linux/magic.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace touchlog {
namespace {

// <linux/magic.h> does not carry configfs's.
constexpr std::uint32_t CONFIGFS_MAGIC = 0x62656570;

// The file systems whose files are the kernel's interfaces: a write to one sets something.
constexpr std::array<std::uint32_t, 16> KERNEL_FILE_SYSTEMS{
    PROC_SUPER_MAGIC,      // procfs, /proc and its settings under /proc/sys
    SYSFS_MAGIC,           // sysfs, /sys
    CGROUP_SUPER_MAGIC,    // cgroupfs, version 1
    CGROUP2_SUPER_MAGIC,   // cgroupfs, version 2
    DEBUGFS_MAGIC,         // debugfs, /sys/kernel/debug
    TRACEFS_MAGIC,         // tracefs, /sys/kernel/tracing
    SECURITYFS_MAGIC,      // securityfs, /sys/kernel/security
    CONFIGFS_MAGIC,        // configfs, /sys/kernel/config
    EFIVARFS_MAGIC,        // efivarfs, the firmware's variables
    BPF_FS_MAGIC,          // bpf, pinned programs and maps
    BINFMTFS_MAGIC,        // binfmt_misc, /proc/sys/fs/binfmt_misc
    SELINUX_MAGIC,         // selinuxfs, /sys/fs/selinux
    SMACK_MAGIC,           // smackfs
    AAFS_MAGIC,            // apparmorfs
    RDTGROUP_SUPER_MAGIC,  // resctrl
    PSTOREFS_MAGIC,        // pstore, the records of earlier crashes
};

// What the file system that the descriptor lies on is.
int askFileSystem(PosixCalls& calls, int fd, FileSystemKind& kind) {
    struct statfs fileSystem;
    if (const int asked = calls.fileSystemOf(fd, fileSystem); asked < 0) {
        return asked;
    }
    const auto type = static_cast<std::uint32_t>(fileSystem.f_type);
    kind.kernels = std::find(KERNEL_FILE_SYSTEMS.begin(), KERNEL_FILE_SYSTEMS.end(), type) !=
                   KERNEL_FILE_SYSTEMS.end();
    kind.readOnly = (fileSystem.f_flags & ST_RDONLY) != 0;
    return 0;
}

}  // namespace

// A file on its folder's device lies on the folder's file system, which stays the same while the
// folder is held.
int fileSystemOf(PosixCalls& calls, HeldFolder& folder, int fd, const struct stat& file,
                 FileSystemKind& kind) {
    if (file.st_dev != folder.status.st_dev) {
        return askFileSystem(calls, fd, kind);
    }
    if (!folder.fileSystem) {
        FileSystemKind folders{};
        if (const int asked = askFileSystem(calls, folder.fd() >= 0 ? folder.fd() : fd, folders);
            asked < 0) {
            return asked;
        }
        folder.fileSystem = folders;
    }
    kind = *folder.fileSystem;
    return 0;
}

}  // namespace touchlog
