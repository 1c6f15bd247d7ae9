// Re-dating an upload: its first byte is read and written back in place, so the file system
// stamps the file with the current date and time while every byte of it stays as it was.
#pragma once

#include <string_view>

#include "host/file_system.h"

namespace touchlog {

/// Gives the named file the current date and time without changing its content, size, name or
/// attributes; a missing file is created empty. The log and the temporary log are left alone.
/// Returns which of the three it did. Throws failure 64 for an empty name. A file that a step
/// fails on is closed before the failure goes on.
UploadLook redateFile(FileSystem& files, std::string_view name);

}  // namespace touchlog
