// The file system of a POSIX host.
#pragma once

#include <memory>
#include <optional>

#include "host/file_system.h"
#include "host/posix/drive_map.h"

namespace touchlog {

/// Names are found as walkName describes, with the sysop's drive map where there is one. A plain
/// disk file without any write permission bit counts as read-only, also for root, as the
/// read-only attribute does on DOS.
std::unique_ptr<FileSystem> makePosixFileSystem(std::optional<DriveMap> drives);

}  // namespace touchlog
