#include "host/posix/dos_names.h"

#include <algorithm>
#include <cerrno>

#include "host/ascii.h"
#include "host/posix/walk_calls.h"

namespace touchlog {
namespace {

// A folder that the run may look into but not read: its names are taken as written. So they are
// when no descriptor is left to read it with, since whatever is then done with a name needs a
// descriptor too and fails with the same error at its own step.
bool mayNotBeRead(int errnoValue) {
    return errnoValue == EACCES || errnoValue == EPERM || errnoValue == EMFILE ||
           errnoValue == ENFILE;
}

std::string inCapitals(std::string_view name) {
    std::string capitals(name);
    for (char& c : capitals) {
        c = asciiUpper(c);
    }
    return capitals;
}

std::string_view nameOf(const FolderListing& listing, const FolderListing::Entry& entry) {
    return std::string_view(listing.names).substr(entry.offset, entry.length);
}

std::string_view capitalsOf(const FolderListing& listing, const FolderListing::Entry& entry) {
    return std::string_view(listing.namesInCapitals).substr(entry.offset, entry.length);
}

// The order of a listing: in capitals, then byte by byte, so that the names that one part matches
// stand together, the first in byte order first.
void sortListing(FolderListing& listing) {
    std::sort(listing.entries.begin(), listing.entries.end(),
              [&](const FolderListing::Entry& a, const FolderListing::Entry& b) {
                  const int capitals = capitalsOf(listing, a).compare(capitalsOf(listing, b));
                  return capitals != 0 ? capitals < 0 : nameOf(listing, a) < nameOf(listing, b);
              });
}

// The entries whose names, in capitals, are the part's.
auto matchesOf(const FolderListing& listing, std::string_view partInCapitals) {
    struct ByCapitals {
        const FolderListing& listing;
        bool operator()(const FolderListing::Entry& a, std::string_view b) const {
            return capitalsOf(listing, a) < b;
        }
        bool operator()(std::string_view a, const FolderListing::Entry& b) const {
            return a < capitalsOf(listing, b);
        }
    };
    return std::equal_range(listing.entries.begin(), listing.entries.end(), partInCapitals,
                            ByCapitals{listing});
}

// The entry among the matches of a name that is spelt exactly like it, or `last`.
template <typename Iterator>
Iterator exactlySpelt(const FolderListing& listing, Iterator first, Iterator last,
                      std::string_view name) {
    return std::find_if(first, last,
                        [&](const FolderListing::Entry& e) { return nameOf(listing, e) == name; });
}

}  // namespace

void addEntry(FolderListing& listing, std::string_view name) {
    listing.entries.push_back({listing.names.size(), name.size()});
    listing.names += name;
    for (const char c : name) {
        listing.namesInCapitals += asciiUpper(c);
    }
}

FolderId folderIdOf(const struct stat& status) {
    return FolderId{.device = status.st_dev, .inode = status.st_ino};
}

const FolderListing* listingOf(FolderIndex& index, WalkCalls& calls, int fd, FolderId folder,
                               int& error) {
    error = 0;
    if (const auto known = index.folders.find(folder); known != index.folders.end()) {
        return &known->second;
    }
    FolderListing listing;
    if (calls.listFolder(fd, listing) != 0) {
        error = mayNotBeRead(errno) ? 0 : errno;
        return nullptr;
    }
    sortListing(listing);
    return &index.folders.emplace(folder, std::move(listing)).first->second;
}

std::optional<std::string_view> matchingEntry(const FolderListing& listing, std::string_view part) {
    const auto [first, last] = matchesOf(listing, inCapitals(part));
    if (first == last) {
        return std::nullopt;
    }
    const auto exact = exactlySpelt(listing, first, last, part);
    return nameOf(listing, exact != last ? *exact : *first);
}

void addNewFile(FolderIndex& index, FolderId folder, std::string_view name) {
    const auto known = index.folders.find(folder);
    if (known == index.folders.end()) {
        return;  // listed when it is first needed, with the new file in it
    }
    FolderListing& listing = known->second;
    const auto [first, last] = matchesOf(listing, inCapitals(name));
    if (exactlySpelt(listing, first, last, name) != last) {
        return;
    }
    // Among its twins by byte order, as a listing would have put it.
    const auto place = std::find_if(
        first, last, [&](const FolderListing::Entry& e) { return name < nameOf(listing, e); });
    const std::ptrdiff_t at = place - listing.entries.begin();
    addEntry(listing, name);
    std::rotate(listing.entries.begin() + at, listing.entries.end() - 1, listing.entries.end());
}

}  // namespace touchlog
