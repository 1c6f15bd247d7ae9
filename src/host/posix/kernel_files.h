// Files that are the kernel's settings or state rather than data on a disk, such as
// /proc/sys/kernel/hostname: writing their first byte back is not a no-op, since the kernel takes
// it as the whole new setting.
#pragma once

#include <sys/stat.h>

#include "host/posix/path_walk.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// Whether the file just opened as `fd` in the held folder, with the status given, lies on one of
/// the kernel's own file systems (procfs, sysfs, cgroupfs, debugfs, tracefs, securityfs,
/// configfs, efivarfs, bpf and the like), where writing its byte back would set something: 0 with
/// the answer, or the negative errno of fstatfs. The folder's file system is asked once a run
/// (through the file when the folder is the current one); a file on another device than its
/// folder, such as a file mounted over another, is asked on its own.
int isOnKernelFiles(PosixCalls& calls, HeldFolder& folder, int fd, const struct stat& file,
                    bool& isKernels);

}  // namespace touchlog
