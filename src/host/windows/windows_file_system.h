// The file system of a Windows host, through Win32. Names go to the system as they are: Windows
// takes DOS names, drives and case-insensitive names as DOS did.
#pragma once

#include <memory>

#include "host/file_system.h"

namespace touchlog {

/// Device names (see isDeviceName) and anything that is not a disk file are refused as access
/// denied before anything is written; the read-only attribute refuses writing as on DOS.
std::unique_ptr<FileSystem> makeWindowsFileSystem();

}  // namespace touchlog
