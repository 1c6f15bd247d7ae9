// DOS names on a POSIX file system: the parts of a name matched to the entries of their folders in
// any case, each folder listed once a run.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touchlog {

class PosixCalls;

/// Which folder it is, whatever name it was reached by.
struct FolderId {
    dev_t device;
    ino_t inode;
    friend auto operator<=>(const FolderId&, const FolderId&) = default;
};

FolderId folderIdOf(const struct stat& status);

/// The entries of one folder, indexed for finding a name in any case. The names lie one after
/// the other, each after its length, in blocks filled in turn, so that none is ever copied; an
/// index by their capitals (a hash table, see folder_listings.cpp) points into them, so that a
/// folder of a million files costs little more than its names and 14 bytes an entry, and finding a
/// name costs the same in any folder.
struct FolderListing {
    std::vector<std::string> blocks;
    std::size_t count = 0;
    std::vector<std::uint64_t> slots;
    bool holdsBackslash = false;  // whether any of its names has one
};

/// The folders that a run has had to list, each listed once, by the folders themselves.
struct FolderIndex {
    std::map<FolderId, FolderListing> folders;
};

/// Adds one name to a listing that is being made; listingOf indexes it once it is complete.
/// Throws std::bad_alloc.
void addEntry(FolderListing& listing, std::string_view name);

/// The listing of the folder held as `fd`, from the index, or made now through the calls and kept
/// there. None, and no failure, when the run may not read the folder or has no descriptor left to
/// read it with: that is not remembered, and names in it are taken as written. 0, or the negative
/// errno of a listing that failed otherwise. Throws std::bad_alloc.
int listingOf(FolderIndex& index, PosixCalls& calls, int fd, FolderId folder,
              const FolderListing*& listing);

/// The entry of the listing that the part means, ignoring ASCII case: the one of exactly that
/// spelling first, else the first such entry in byte order; nothing when no entry matches.
std::optional<std::string_view> matchingEntry(const FolderListing& listing, std::string_view part);

/// Notes a file that the run has just made in the folder, so that a later name finds it in any
/// case when the folder is listed already. Throws std::bad_alloc.
void addNewFile(FolderIndex& index, FolderId folder, std::string_view name);

}  // namespace touchlog
