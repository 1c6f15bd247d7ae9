#include "host/posix/path_walk.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>

#include "host/posix/capabilities.h"
#include "host/posix/posix_checks.h"
#include "host/posix/walk_starts.h"
#include "host/posix/walk_steps.h"

namespace touchlog {
namespace {

constexpr char HOST_SEPARATOR = '/';
constexpr char DOS_SEPARATOR = '\\';
constexpr std::string_view THIS_FOLDER = ".";
constexpr std::string_view PARENT_FOLDER = "..";
constexpr const char* ROOT_FOLDER = "/";
constexpr int MAX_LINKS_FOLLOWED = 40;  // as the kernel's own walk
constexpr uid_t SUPERUSER = 0;

enum class Matching : std::uint8_t { Exact = 1, IgnoringCase = 2 };

// One walk of one name: the parts still to be walked, the next one last, and where it stands.
struct Walk {
    WalkCache& walks;
    bool asRoot;
    std::vector<NamePart>& pending;
    std::list<std::string> targets{};  // of the links followed, which pending parts point into
    FolderRef folder{};
    uid_t from = SUPERUSER;       // the owner of the folder or link that the next step comes from,
    std::string_view fromName{};  // its name as written, empty for the current folder,
    bool fromLink = false;        // and whether it is a link
    std::optional<FolderId> driveRoot{};  // of a walk from a drive's root, once it stands there
    bool driveRootAhead = false;          // that root is where the drive part leads
    int linksLeft = MAX_LINKS_FOLLOWED;
    WalkEnd result{};
};

bool isSeparator(char c, Matching matching) {
    return c == HOST_SEPARATOR || (matching == Matching::IgnoringCase && c == DOS_SEPARATOR);
}

// The last separator in the first `end` bytes of the name, or npos.
std::size_t lastSeparator(std::string_view name, std::size_t end, Matching matching) {
    if (matching == Matching::Exact) {
        const void* const found = ::memrchr(name.data(), HOST_SEPARATOR, end);
        return found == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const char*>(found) - name.data());
    }
    const auto* const host = static_cast<const char*>(::memrchr(name.data(), HOST_SEPARATOR, end));
    const auto* const dos = static_cast<const char*>(::memrchr(name.data(), DOS_SEPARATOR, end));
    const char* const found = host == nullptr || (dos != nullptr && dos > host) ? dos : host;
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - name.data());
}

// Puts the parts of the name, or of a link's target, before the parts still to be walked.
void pushParts(std::vector<NamePart>& pending, std::string_view name, Matching matching,
               bool ofLink = false) {
    std::size_t end = name.size();
    while (end > 0) {
        const std::size_t separator = lastSeparator(name, end, matching);
        const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
        if (end > start) {
            pending.push_back(
                {name.substr(start, end - start), matching == Matching::IgnoringCase, ofLink});
        }
        if (separator == std::string_view::npos) {
            return;
        }
        end = separator;
    }
}

// A step that root's powers would take from what one user controls into what another owns: the
// rule of systemd's CHASE_SAFE and of the kernel's protected symlinks. A user's link or folder
// could otherwise lead the run to any file on the machine; without root's powers, the kernel
// keeps the run within its user's rights anyway.
bool isUnsafeStep(const Walk& walk, const struct stat& into) {
    return walk.asRoot && walk.from != SUPERUSER && walk.from != into.st_uid;
}

WalkEnd failed(Walk& walk, int error) {
    walk.result.error = error;
    return std::move(walk.result);
}

// The step that isUnsafeStep found, told for the refusal.
WalkEnd refused(Walk& walk, std::string_view into, uid_t intoOwner) {
    walk.result.unsafeStep = UnsafeStep{.from = std::string(walk.fromName),
                                        .fromLink = walk.fromLink,
                                        .fromOwner = walk.from,
                                        .into = std::string(into),
                                        .intoOwner = intoOwner};
    return failed(walk, -EACCES);
}

// The step from now on comes from this folder or link.
void stepFrom(Walk& walk, uid_t owner, std::string_view name, bool isLink) {
    walk.from = owner;
    walk.fromName = name;
    walk.fromLink = isLink;
}

// The walk ends at the entry of the folder that it stands in, whether or not it is there.
WalkEnd endedAt(Walk& walk, std::string_view entry) {
    walk.result.folder = walk.folder;
    walk.result.last.assign(entry);
    return std::move(walk.result);
}

// The entry of the folder that the part names: for a DOS name, the one its listing matches, which
// lies in the listing.
int entryName(Walk& walk, const NamePart& part, std::string_view& entry) {
    if (!part.ignoringCase || part.name == THIS_FOLDER || part.name == PARENT_FOLDER) {
        entry = part.name;
        return 0;
    }
    const FolderListing* listing = nullptr;
    if (const int listed = listingOf(walk.walks.listings, walk.walks.calls, walk.folder->fd(),
                                     folderIdOf(walk.folder->status), listing);
        listed < 0) {
        return listed;
    }
    const std::optional<std::string_view> match =
        listing != nullptr ? matchingEntry(*listing, part.name) : std::nullopt;
    entry = match.value_or(part.name);
    return 0;
}

// Walks the link's target in its place, from the link's folder or from the root. The link's
// owner answers for the first step. Nothing, with the walk failed, where it cannot be followed.
std::optional<WalkEnd> followLink(Walk& walk, const WalkStep& link, std::string_view linkName) {
    if (--walk.linksLeft < 0) {
        return failed(walk, -ELOOP);
    }
    const std::string& target = walk.targets.emplace_back(link.target);
    pushParts(walk.pending, target, Matching::Exact, true);
    if (walk.pending.empty()) {
        walk.pending.push_back({THIS_FOLDER, false, true});  // the folder it leads to itself
    }
    stepFrom(walk, link.status.st_uid, linkName, true);
    if (!target.empty() && target.front() == HOST_SEPARATOR) {
        FolderRef root;
        if (const int held = rootFolder(walk.walks, root); held < 0) {
            return failed(walk, held);
        }
        if (isUnsafeStep(walk, root->status)) {
            return refused(walk, ROOT_FOLDER, root->status.st_uid);
        }
        walk.folder = std::move(root);
        stepFrom(walk, walk.folder->status.st_uid, ROOT_FOLDER, false);
    }
    return std::nullopt;
}

// With a map, a relative name stays in the drive that the current folder lies in: its root is the
// walk's, where ".." stops. False, with the walk's result set, where no drive holds the current
// folder: the name has no current drive, and is walked from nowhere.
bool clampAtWorkingDrive(Walk& walk) {
    std::optional<std::size_t> working;
    FolderRef root;
    int found = workingDrive(walk.walks, working);
    if (found == 0 && working) {
        found = driveFolder(walk.walks, *working, root);
    }
    if (found < 0) {
        walk.result.error = found;
        return false;
    }
    if (!root) {
        walk.result.folderExists = false;
        walk.result.noCurrentDrive = true;
        return false;
    }
    walk.driveRoot = folderIdOf(root->status);
    return true;
}

// Where the walk of the name starts, and what of it is walked from there; false, with the walk's
// result set, where it cannot start. A drive is the map's folder, or without a map, in a DOS
// name, a part walked first from the current folder.
bool startWalk(Walk& walk, std::string_view name, Matching matching, std::string_view& rest) {
    WalkCache& walks = walk.walks;
    const bool dosName = matching == Matching::IgnoringCase;
    std::optional<std::size_t> drive = driveOf(name);
    rest = name;
    if (drive && (walks.drives || dosName)) {
        rest.remove_prefix(driveName(*drive).size());
    } else if (dosName && !name.empty() && name.front() == DOS_SEPARATOR) {
        if (const int found = currentDrive(walks, drive); found < 0) {
            walk.result.error = found;
            return false;
        }
        if (!drive) {
            walk.result.folderExists = false;  // never the host's root
            walk.result.noCurrentDrive = true;
            return false;
        }
    } else {
        drive.reset();
    }

    if (drive && walks.drives) {
        const int held = driveFolder(walks, *drive, walk.folder, &walk.result.unsafeStep);
        if (held < 0 || !walk.folder) {
            walk.result.unknownDrive = held == 0;
            walk.result.folderExists = held != -ENOENT;
            walk.result.error = held == -ENOENT ? 0 : held;
            return false;
        }
        walk.driveRoot = folderIdOf(walk.folder->status);
        stepFrom(walk, walk.folder->status.st_uid, driveName(*drive), false);
        pushParts(walk.pending, rest, matching);
        return true;
    }
    const bool fromRoot = !drive && !name.empty() && name.front() == HOST_SEPARATOR;
    if (!fromRoot && !drive && walks.drives && !clampAtWorkingDrive(walk)) {
        return false;
    }
    if (const int held =
            fromRoot ? rootFolder(walks, walk.folder) : currentFolder(walks, walk.folder);
        held < 0) {
        walk.result.error = held;
        return false;
    }
    stepFrom(walk, walk.folder->status.st_uid, fromRoot ? ROOT_FOLDER : "", false);
    pushParts(walk.pending, rest, matching);
    if (drive) {
        walk.pending.push_back({driveName(*drive), true, false, true});  // walked first
        walk.driveRootAhead = true;
    }
    return true;
}

// A ".." of the name, in the root of the drive that the name was walked from: DOS has no folder
// above it. A link's target is the host's, and goes where it says.
bool climbsAboveDrive(const Walk& walk, const NamePart& part) {
    return !part.ofLink && part.name == PARENT_FOLDER && walk.driveRoot &&
           *walk.driveRoot == folderIdOf(walk.folder->status);
}

// A name's folder part, everything before its last part (empty for a name in the current
// folder), and that last part: none where the name ends in a separator or in a part that climbs,
// or is a drive and a name on it (C:X) that is walked from elsewhere than the current folder.
struct NameSplit {
    bool splits = false;
    std::string_view folderPart;
    std::string_view lastPart;
};

NameSplit splitOffLastPart(const WalkCache& walks, std::string_view name, Matching matching) {
    const std::size_t separator = lastSeparator(name, name.size(), matching);
    const std::size_t lastStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::string_view last = name.substr(lastStart);
    const bool climbs = !last.empty() && last.front() == '.' &&
                        (last.size() == 1 || (last.size() == 2 && last[1] == '.'));
    if (last.empty() || climbs ||
        (lastStart == 0 && driveOf(name) && (walks.drives || matching == Matching::IgnoringCase))) {
        return {};
    }
    return {.splits = true, .folderPart = name.substr(0, lastStart), .lastPart = last};
}

// Keeps where the name's folder part led, for a walk that stands at the name's own last part
// without a link on the way: the names that follow in that folder are walked from there.
void keepWhereItLed(Walk& walk, const NameSplit& split, Matching matching) {
    if (!split.splits || walk.linksLeft != MAX_LINKS_FOLLOWED || walk.fromLink) {
        return;
    }
    keepHeldPath(walk.walks, HeldPath{.folderPart = std::string(split.folderPart),
                                      .dosForm = matching == Matching::IgnoringCase,
                                      .folder = walk.folder,
                                      .from = walk.from,
                                      .fromName = std::string(walk.fromName),
                                      .lastUse = 0});
}

WalkEnd walkParts(WalkCache& walks, std::string_view name, Matching matching, LastLink lastLink,
                  LastLook lastLook, std::vector<NamePart>& pending) {
    Walk walk{.walks = walks, .asRoot = hasPowers(walks), .pending = pending};
    walk.pending.clear();
    walk.result.dosForm = matching == Matching::IgnoringCase;
    walk.result.namesFolder = !name.empty() && isSeparator(name.back(), matching);
    const NameSplit split = splitOffLastPart(walks, name, matching);
    const HeldPath* const held =
        split.splits ? heldPathOf(walks, split.folderPart, walk.result.dosForm) : nullptr;
    if (held != nullptr) {
        walk.folder = held->folder;
        stepFrom(walk, held->from, held->fromName, false);
        walk.pending.push_back({split.lastPart, matching == Matching::IgnoringCase});
    } else {
        std::string_view rest;
        if (!startWalk(walk, name, matching, rest)) {
            return std::move(walk.result);
        }
    }
    if (walk.pending.empty()) {
        walk.pending.push_back({THIS_FOLDER, false});  // the folder it starts from itself
    }
    while (!walk.pending.empty()) {
        const NamePart part = walk.pending.back();
        walk.pending.pop_back();
        const bool isLast = walk.pending.empty();
        if (walk.driveRootAhead && part.ignoringCase && !part.isDrive) {
            walk.driveRoot = folderIdOf(walk.folder->status);  // where the drive part led
            walk.driveRootAhead = false;
        }
        if (part.name == THIS_FOLDER && !isLast) {
            continue;
        }
        if (climbsAboveDrive(walk, part)) {
            walk.result.folderExists = false;
            return endedAt(walk, part.name);
        }
        std::string_view entry;
        if (const int named = entryName(walk, part, entry); named < 0) {
            return failed(walk, named);
        }
        struct stat status;
        if (isLast) {
            if (held == nullptr && !part.ofLink) {
                keepWhereItLed(walk, split, matching);
            }
            walk.result.lastStepFrom = walk.from;
            if (lastLook != LastLook::Always && isListedMissing(walks, *walk.folder, entry)) {
                walk.result.looked = false;
                walk.result.listedMissing = true;
                return endedAt(walk, entry);
            }
            if (lastLook == LastLook::Never) {
                walk.result.looked = false;
                return endedAt(walk, entry);
            }
            walk.result.last.assign(entry);
            if (const int looked =
                    walks.calls.statusAt(walk.folder->fd(), walk.result.last.c_str(), status);
                looked < 0) {
                if (looked != -ENOENT) {
                    return failed(walk, looked);
                }
                return endedAt(walk, entry);
            }
            if (isUnsafeStep(walk, status)) {
                return refused(walk, entry, status.st_uid);
            }
            if (!S_ISLNK(status.st_mode) || lastLink == LastLink::Keep) {
                walk.result.status = status;
                return endedAt(walk, entry);
            }
            walk.result.throughLink = true;
        }
        const WalkStep* step = nullptr;
        if (const int stepped =
                stepInto(walks, *walk.folder, entry, isLast ? &status : nullptr, step);
            stepped < 0) {
            if (stepped == -ENOENT) {
                walk.result.folderExists = false;
                return endedAt(walk, entry);
            }
            return failed(walk, stepped);
        }
        if (isUnsafeStep(walk, step->status)) {
            return refused(walk, entry, step->status.st_uid);
        }
        if (step->folder) {
            walk.folder = step->folder;
            stepFrom(walk, step->status.st_uid, part.name, false);
        } else if (std::optional<WalkEnd> stopped = followLink(walk, *step, part.name)) {
            return std::move(*stopped);
        }
    }
    return failed(walk, -ENOENT);  // never reached: the last part ends every walk
}

}  // namespace

bool askPowers(WalkCache& walks) {
    walks.powers = mayOverridePermissions(walks.calls);
    return *walks.powers;
}

WalkEnd walkName(WalkCache& walks, std::string_view name, LastLink lastLink, LastLook lastLook) {
    WalkEnd exact = walkParts(walks, name, Matching::Exact, lastLink, lastLook, walks.parts);
    const bool found = exact.status || (!exact.looked && !exact.listedMissing);
    if (exact.error != 0 || (exact.folderExists && found)) {
        return exact;
    }
    return walkDosName(walks, name, lastLink, lastLook);
}

WalkEnd walkDosName(WalkCache& walks, std::string_view name, LastLink lastLink, LastLook lastLook) {
    return walkParts(walks, name, Matching::IgnoringCase, lastLink, lastLook, walks.parts);
}

// The folder itself is the last part, so that the walk ends in it, holding it; a walk of its own
// parts, since the folder of a drive is needed in the middle of another name's walk. Its last
// part, ".", splits no folder part off: no held folder is looked up or kept for it, so that no
// name of a board's is ever walked from a host's path of the same spelling.
WalkEnd walkHostFolder(WalkCache& walks, std::string_view path) {
    std::vector<NamePart> pending;
    std::string folder(path);
    folder += HOST_SEPARATOR;
    folder += THIS_FOLDER;
    return walkParts(walks, folder, Matching::Exact, LastLink::Follow, LastLook::Always, pending);
}

std::optional<HeldEntry> findInHeldFolder(WalkCache& walks, std::string_view name, bool dosForm) {
    const NameSplit split =
        splitOffLastPart(walks, name, dosForm ? Matching::IgnoringCase : Matching::Exact);
    HeldPath* const held = split.splits ? heldPathOf(walks, split.folderPart, dosForm) : nullptr;
    return held != nullptr ? entryIn(walks, *held, split.lastPart) : std::nullopt;
}

uid_t askRunUser(WalkCache& walks) {
    walks.user = ::geteuid();
    return *walks.user;
}

void noteNewRights(WalkCache& walks) {
    walks.steps.clear();
    walks.paths.clear();
    walks.root.reset();
    walks.driveFolders = {};
    walks.powers.reset();
    walks.user.reset();
}

void noteLogName(WalkCache& walks, std::string_view name) {
    walks.paths.clear();  // a name from a drive's root may lead elsewhere now
    walks.logDrive = driveOf(name);
}

}  // namespace touchlog
