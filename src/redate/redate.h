// Re-dating an upload: the file system gives the file the current date and time while every byte
// of it stays as it was, in the host's way (UploadDating): by writing its first byte back in
// place, or by setting the date on the open file.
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
