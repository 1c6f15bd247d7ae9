// Files that are the kernel's settings or state rather than data on a disk, such as
// /proc/sys/kernel/hostname, where writing a byte back is no way to date them, since the kernel
// takes it as the whole new setting; and file systems mounted read-only, where a file cannot be
// opened for writing.
#pragma once

#include <sys/stat.h>

#include "host/posix/path_walk.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// What the file system of the file just opened as `fd` in the held folder, with the status given,
/// is: whether it is one of the kernel's own (procfs, sysfs, cgroupfs, debugfs, tracefs,
/// securityfs, configfs, efivarfs, bpf and the like), where a write sets something, and whether
/// it is mounted read-only. 0 with the answer, or the negative errno of fstatfs. The folder's file
/// system is asked once a run (through the file when the folder is the current one); a file on
/// another device than its folder, such as a file mounted over another, is asked on its own.
int fileSystemOf(PosixCalls& calls, HeldFolder& folder, int fd, const struct stat& file,
                 FileSystemKind& kind);

}  // namespace touchlog
