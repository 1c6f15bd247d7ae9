// The file system of the DOS host, over INT 21h. Names go to DOS as they are: its drives, current
// folders and case-insensitive names are the board's own.
#pragma once

#include <memory>

#include "host/dos/dos_calls.h"
#include "host/file_system.h"

namespace touchlog {

/// Device names and anything that is not a disk file are refused as access denied before
/// anything is written; the read-only attribute refuses writing. The log is held denying writes
/// to others, and a rename cannot take a name that a file has, so the log is replaced by names.
std::unique_ptr<FileSystem> makeDosFileSystem(DosCalls& calls);

}  // namespace touchlog
