#include "host/posix/dos_names.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "host/ascii.h"

namespace touchlog {
namespace {

constexpr char HOST_SEPARATOR = '/';
constexpr char DOS_SEPARATOR = '\\';
constexpr std::string_view THIS_FOLDER = ".";
constexpr std::string_view PARENT_FOLDER = "..";

bool isSeparator(char c) {
    return c == HOST_SEPARATOR || c == DOS_SEPARATOR;
}

std::vector<std::string_view> splitParts(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            if (i > start) {
                parts.push_back(name.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

std::string joined(const std::string& folder, std::string_view part) {
    std::string path = folder;
    if (!path.empty() && path.back() != HOST_SEPARATOR) {
        path += HOST_SEPARATOR;
    }
    path += part;
    return path;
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

// The folder's listing from the index, made now when it is not there yet; nothing when the folder
// cannot be listed, which is not remembered, so that the call made with the name says why.
const FolderListing* listingOf(FolderIndex& index, HostFolders& folders,
                               const std::string& folder) {
    if (const auto known = index.folders.find(folder); known != index.folders.end()) {
        return &known->second;
    }
    FolderListing listing;
    if (!folders.list(folder, listing)) {
        return nullptr;
    }
    sortListing(listing);
    return &index.folders.emplace(folder, std::move(listing)).first->second;
}

// The entry among the matches of a name that is spelt exactly like it, or `last`.
template <typename Iterator>
Iterator exactlySpelt(const FolderListing& listing, Iterator first, Iterator last,
                      std::string_view name) {
    return std::find_if(first, last,
                        [&](const FolderListing::Entry& e) { return nameOf(listing, e) == name; });
}

// The entry of the folder that the part means, ignoring case.
std::optional<std::string_view> matchingEntry(const FolderListing& listing, std::string_view part) {
    const auto [first, last] = matchesOf(listing, inCapitals(part));
    if (first == last) {
        return std::nullopt;
    }
    const auto exact = exactlySpelt(listing, first, last, part);
    return nameOf(listing, exact != last ? *exact : *first);
}

class SystemFolders final : public HostFolders {
  public:
    bool linkStatus(const std::string& path, struct stat& status) override {
        return ::lstat(path.c_str(), &status) == 0;
    }

    bool list(const std::string& folder, FolderListing& listing) override {
        DIR* const directory = ::opendir(folder.empty() ? "." : folder.c_str());
        if (directory == nullptr) {
            return false;
        }
        // Opened only for listing, so nothing is lost when closing it fails; but it is closed
        // also when the listing runs out of memory.
        const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name != THIS_FOLDER && name != PARENT_FOLDER) {
                addEntry(listing, name);
            }
        }
        return errno == 0;
    }
};

}  // namespace

HostFolders& hostFolders() {
    static SystemFolders folders;
    return folders;
}

void addEntry(FolderListing& listing, std::string_view name) {
    listing.entries.push_back({listing.names.size(), name.size()});
    listing.names += name;
    for (const char c : name) {
        listing.namesInCapitals += asciiUpper(c);
    }
}

HostPath findHostPath(std::string_view dosName, FolderIndex& index, HostFolders& folders) {
    struct stat status;
    const std::string asGiven(dosName);
    if (dosName.empty()) {
        return {asGiven, true, std::nullopt};
    }
    if (folders.linkStatus(asGiven, status)) {
        return {asGiven, true, status};
    }
    if (errno != ENOENT) {
        return {asGiven, true, std::nullopt};
    }
    const bool namesFolder = isSeparator(dosName.back());

    std::string path = isSeparator(dosName.front()) ? std::string(1, HOST_SEPARATOR) : "";
    const std::vector<std::string_view> parts = splitParts(dosName);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == THIS_FOLDER || parts[i] == PARENT_FOLDER) {
            path = joined(path, parts[i]);
            continue;
        }
        const FolderListing* const listing = listingOf(index, folders, path);
        if (const auto entry = listing ? matchingEntry(*listing, parts[i]) : std::nullopt) {
            path = joined(path, *entry);
            continue;
        }
        // Nothing of that name: the rest stays as written.
        for (std::size_t j = i; j < parts.size(); ++j) {
            path = joined(path, parts[j]);
        }
        return {path, i + 1 == parts.size(), std::nullopt, namesFolder};
    }
    return {path, true, std::nullopt, namesFolder};
}

void addNewFile(FolderIndex& index, const std::string& path) {
    const std::size_t separator = path.rfind(HOST_SEPARATOR);
    const std::string folder = separator == std::string::npos ? std::string()
                               : separator == 0               ? std::string(1, HOST_SEPARATOR)
                                                              : path.substr(0, separator);
    const std::string_view name =
        separator == std::string::npos ? path : std::string_view(path).substr(separator + 1);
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
