// DOS names on a POSIX file system: backslashes, drive letters and names in any case.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touchlog {

/// Where a DOS name leads on this host.
struct HostPath {
    std::string path;
    bool folderExists;                      // false when a folder on the way to the file is missing
    std::optional<struct stat> linkStatus;  // lstat of the path, when finding it asked already
    bool namesFolder = false;  // the name ends in a separator: it means a folder, never a file
};

/// The entries of one folder, sorted for finding a name in any case: by name in capitals, and
/// names that differ only in case in byte order. The names lie one after the other in one string,
/// and in capitals at the same places in another, so that a folder of a million files costs
/// little more than twice its names.
struct FolderListing {
    struct Entry {
        std::size_t offset;
        std::size_t length;
    };
    std::string names;
    std::string namesInCapitals;
    std::vector<Entry> entries;
};

/// The folders that a run has had to list, each listed once, by their paths as found.
struct FolderIndex {
    std::map<std::string, FolderListing> folders;
};

/// The host's folders, as finding a name asks them; the tests have a fake that counts.
class HostFolders {
  public:
    virtual ~HostFolders() = default;

    /// Like lstat: true with the status when the path is there, else false with errno set.
    virtual bool linkStatus(const std::string& path, struct stat& status) = 0;

    /// Adds the name of every entry of the folder (the current one for "") but . and .. to the
    /// listing, in any order; false when the folder cannot be listed.
    virtual bool list(const std::string& folder, FolderListing& listing) = 0;
};

/// The folders of this host, through its system calls.
HostFolders& hostFolders();

/// Adds one name to a listing that is being made.
void addEntry(FolderListing& listing, std::string_view name);

/// A name that exists exactly as given is taken as it stands, with one lstat. Otherwise a
/// backslash counts as a separator too and each part is matched to an entry of its folder
/// ignoring ASCII case: the entry of exactly that spelling first, else the first such entry in
/// byte order. Each folder is listed once a run, on first need, into the index; one that cannot
/// be listed is asked again next time. A drive such as C: is a folder of that name under the
/// current folder. A part with no match keeps its spelling, and so does the rest, so a file to
/// be created gets the name as written and the call made with it says what is wrong. A link in
/// the last part is not followed. Throws std::bad_alloc.
HostPath findHostPath(std::string_view dosName, FolderIndex& index,
                      HostFolders& folders = hostFolders());

/// Notes a file that the run has just made at the path (as findHostPath gave it), so that a
/// later name finds it in any case, in a folder that is listed already.
void addNewFile(FolderIndex& index, const std::string& path);

}  // namespace touchlog
