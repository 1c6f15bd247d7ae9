// Files that are the kernel's settings or state rather than data on a disk, such as
// /proc/sys/kernel/hostname: writing their first byte back is not a no-op, since the kernel takes
// it as the whole new setting.
#pragma once

#include <sys/stat.h>

#include "host/posix/path_walk.h"
#include "host/posix/walk_calls.h"

namespace touchlog {

/// Why the file just opened as `fd` in the held folder, with the status given, may not be written
/// back: EACCES when it lies on one of the kernel's own file systems (procfs, sysfs, cgroupfs,
/// debugfs, tracefs, securityfs, configfs, efivarfs, bpf and the like), the errno of fstatfs when
/// that fails, 0 when it is a file like any other. The folder's file system is asked once a run
/// (through the file when the folder is the current one); a file on another device than its
/// folder, such as a file mounted over another, is asked on its own.
int kernelFileRefusal(WalkCalls& calls, HeldFolder& folder, int fd, const struct stat& file);

}  // namespace touchlog
