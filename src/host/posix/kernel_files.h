// Files that are the kernel's settings or state rather than data on a disk, such as
// /proc/sys/kernel/hostname: writing their first byte back is not a no-op, since the kernel takes
// it as the whole new setting.
#pragma once

#include "host/posix/walk_calls.h"

namespace touchlog {

/// Why the open file may not be written back: EACCES when it lies on one of the kernel's own file
/// systems (procfs, sysfs, cgroupfs, debugfs, tracefs, securityfs, configfs, efivarfs, bpf and the
/// like), the errno of fstatfs when that fails, 0 when it is a file like any other.
int kernelFileRefusal(WalkCalls& calls, int fd);

}  // namespace touchlog
