// The file system of a POSIX host.
#pragma once

#include <memory>

#include "host/file_system.h"

namespace touchlog {

/// Names are found as walkName describes. A plain disk file without any write permission bit
/// counts as read-only, also for root, as the read-only attribute does on DOS.
std::unique_ptr<FileSystem> makePosixFileSystem();

}  // namespace touchlog
