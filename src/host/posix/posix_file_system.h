// The file system of a POSIX host.
#pragma once

#include <memory>
#include <optional>

#include "host/file_system.h"
#include "host/posix/drive_map.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// Names are found as walkName describes, with the sysop's drive map where there is one. A plain
/// disk file without any write permission bit counts as read-only, also for root, as the
/// read-only attribute does on DOS.
/// Every call that it makes goes through `calls`.
std::unique_ptr<FileSystem> makePosixFileSystem(PosixCalls& calls, std::optional<DriveMap> drives);

}  // namespace touchlog
