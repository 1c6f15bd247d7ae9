// DOS names on a POSIX file system: backslashes, drive letters and names in any case.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace touchlog {

/// Where a DOS name leads on this host.
struct HostPath {
    std::string path;
    bool folderExists;                      // false when a folder on the way to the file is missing
    std::optional<struct stat> linkStatus;  // lstat of the path, when finding it asked already
    bool namesFolder = false;  // the name ends in a separator: it means a folder, never a file
};

/// A name that exists exactly as given is taken as it stands. Otherwise a backslash counts as a
/// separator too and each part is matched to an entry of its folder ignoring ASCII case: the entry
/// of exactly that spelling first, else the first such entry in byte order. A drive such as C: is
/// a folder of that name under the current folder. A last part with no match keeps its spelling,
/// so a file to be created gets the name as written. A link in the last part is not followed.
/// Throws std::bad_alloc.
HostPath findHostPath(std::string_view dosName);

}  // namespace touchlog
