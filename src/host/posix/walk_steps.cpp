#include "host/posix/walk_steps.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/posix_checks.h"
#include "host/posix/walk_starts.h"

namespace touchlog {
namespace {

constexpr const char* THE_ENTRY_ITSELF = "";  // readlinkat of the link that a descriptor holds
constexpr int LOOK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t MAX_KEPT_STEPS = 16;  // each kept folder holds a descriptor
constexpr std::size_t MAX_KEPT_PATHS = 8;   // and so does each folder that a path led to

// Keeps the item in place of the one used least lately once there are as many as may be.
template <typename Item>
Item& keepLatest(std::vector<Item>& kept, std::size_t most, Item&& item) {
    if (kept.size() >= most) {
        kept.erase(std::min_element(kept.begin(), kept.end(), [](const Item& a, const Item& b) {
            return a.lastUse < b.lastUse;
        }));
    }
    kept.push_back(std::move(item));
    return kept.back();
}

}  // namespace

int stepInto(WalkCache& walks, const HeldFolder& folder, std::string_view name,
             const struct stat* lookedAt, const WalkStep*& taken) {
    const FolderId from = folderIdOf(folder.status);
    const auto kept = std::find_if(walks.steps.begin(), walks.steps.end(), [&](const WalkStep& s) {
        return s.from == from && s.name == name;
    });
    if (kept != walks.steps.end() &&
        (lookedAt == nullptr || isSameInode(kept->status, *lookedAt))) {
        kept->lastUse = ++walks.clock;
        taken = &*kept;
        return 0;
    }
    if (kept != walks.steps.end()) {
        walks.steps.erase(kept);  // the entry has changed during the run
        walks.paths.clear();      // and so may have where a path through it leads
    }
    WalkStep step{.from = from,
                  .name = std::string(name),
                  .status = {},
                  .folder = {},
                  .target = {},
                  .lastUse = ++walks.clock};
    if (const int held = holdFolder(walks, folder.fd(), step.name.c_str(), LOOK_FLAGS, step.folder);
        held < 0) {
        return held;
    }
    step.status = step.folder->status;
    if (lookedAt != nullptr && !isSameInode(step.status, *lookedAt)) {
        return ANOTHER_FILE_MEANWHILE;
    }
    if (S_ISLNK(step.status.st_mode)) {
        if (const int read =
                walks.calls.readLinkAt(step.folder->fd(), THE_ENTRY_ITSELF, step.target);
            read < 0) {
            return read;
        }
        step.folder.reset();  // a link is read, not held
    } else if (!S_ISDIR(step.status.st_mode)) {
        return -ENOTDIR;
    }
    taken = &keepLatest(walks.steps, MAX_KEPT_STEPS, std::move(step));
    return 0;
}

// The last one found first: the names of a log's records mostly lie in a folder or two.
HeldPath* heldPathOf(WalkCache& walks, std::string_view folderPart, bool dosForm) {
    const auto isIt = [&](const HeldPath& path) {
        return path.dosForm == dosForm && path.folderPart.size() == folderPart.size() &&
               std::memcmp(path.folderPart.data(), folderPart.data(), folderPart.size()) == 0;
    };
    std::vector<HeldPath>& paths = walks.paths;
    if (walks.lastPath >= paths.size() || !isIt(paths[walks.lastPath])) {
        const auto kept = std::find_if(paths.begin(), paths.end(), isIt);
        if (kept == paths.end()) {
            return nullptr;
        }
        walks.lastPath = static_cast<std::size_t>(kept - paths.begin());
    }
    HeldPath& held = paths[walks.lastPath];
    held.lastUse = ++walks.clock;
    return &held;
}

const FolderListing* listingOf(const WalkCache& walks, HeldPath& path) {
    if (path.listingsKnown != walks.listings.folders.size()) {
        const auto known = walks.listings.folders.find(folderIdOf(path.folder->status));
        path.listing = known == walks.listings.folders.end() ? nullptr : &known->second;
        path.listingsKnown = walks.listings.folders.size();
    }
    return path.listing;
}

std::optional<HeldEntry> entryIn(WalkCache& walks, HeldPath& path, std::string_view lastPart) {
    HeldEntry found{.path = &path, .entry = lastPart, .listedMissing = false};
    const FolderListing* listing = listingOf(walks, path);
    if (path.dosForm && listing == nullptr &&
        listingOf(walks.listings, walks.calls, path.folder->fd(), folderIdOf(path.folder->status),
                  listing) < 0) {
        return std::nullopt;
    }
    if (listing == nullptr) {
        return found;  // never listed, or not to be read: taken as written
    }
    const std::optional<std::string_view> match = matchingEntry(*listing, lastPart);
    if (path.dosForm) {
        found.entry = match.value_or(lastPart);
    }
    found.listedMissing = path.dosForm ? !match : match != lastPart;
    return found;
}

bool isListedMissing(WalkCache& walks, const HeldFolder& folder, std::string_view entry) {
    if (entry == "." || entry == "..") {
        return false;
    }
    const auto known = walks.listings.folders.find(folderIdOf(folder.status));
    return known != walks.listings.folders.end() && matchingEntry(known->second, entry) != entry;
}

void keepHeldPath(WalkCache& walks, HeldPath&& path) {
    path.lastUse = ++walks.clock;
    keepLatest(walks.paths, MAX_KEPT_PATHS, std::move(path));
}

}  // namespace touchlog
