// Names resolved one part at a time from folders that the run holds. Each part is looked at in
// the folder that the part before it led to, and the system follows no link on the way: the walk
// reads a link and walks its target itself. What was looked at is then what is opened, and a
// name is resolved once, however the folders are changed meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/drive_map.h"
#include "host/posix/folder_listings.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

enum class LastLink { Follow = 1, Keep = 2 };

/// Whether the walk looks at the last part of the name: always; not where its folder was listed
/// earlier in the run and the listing has no such entry, which is then taken as missing; or never,
/// for a caller that looks at what it opens there itself.
enum class LastLook : std::uint8_t { Always = 1, UnlessListedMissing = 2, Never = 3 };

/// What the file system that a file lies on is, where it matters for writing to the file.
struct FileSystemKind {
    bool kernels;   // one of the kernel's own (kernel_files.h)
    bool readOnly;  // mounted read-only
};

/// A folder that the run holds: through a descriptor that only looks at it (O_PATH), or, for the
/// current folder, through the process's own hold on it (AT_FDCWD). The descriptor is closed when
/// the last one to use the folder lets go of it.
struct HeldFolder {
    Descriptor held;
    struct stat status;
    std::optional<FileSystemKind> fileSystem;  // what its file system is, once known

    HeldFolder(PosixCalls& calls, int descriptor)
        : held(calls, descriptor), status{}, fileSystem{} {}
    int fd() const { return held.get(); }
};
using FolderRef = std::shared_ptr<HeldFolder>;

/// A step that root's powers would have taken from what one user controls into what someone else
/// owns, refused: the folder or link it came from, as the name or a link's target writes it, and
/// the entry it led into.
struct UnsafeStep {
    std::string from;
    bool fromLink;
    uid_t fromOwner;
    std::string into;
    uid_t intoOwner;
};

/// Where a name leads.
struct WalkEnd {
    int error = 0;     // the step that failed, a negative errno; 0 when the walk went as far as it
                       // could
    FolderRef folder;  // the folder of the last part
    std::string last;  // the last part's name in it: as on disk, or as written when none matched
    std::optional<struct stat> status;  // the last part's when it is there (with LastLink::Keep,
                                        // a link's own)
    bool folderExists = true;           // false when a folder on the way is missing
    bool namesFolder = false;     // the name ends in a separator: it means a folder, never a file
    bool throughLink = false;     // the last part is where a link leads: never to be created
    bool unknownDrive = false;    // the name's drive is not one of the drive map's
    bool noCurrentDrive = false;  // the name is from a drive's root, and there is no drive
    bool looked = true;           // false where the last part was not looked at (LastLook), so
                                  // that status says nothing
    bool listedMissing = false;   // its folder's listing has no such entry, so it was not looked at
    bool dosForm = false;         // walked as a DOS name, not as written
    uid_t lastStepFrom = 0;       // the owner of the folder or link that the last part is in
    std::optional<UnsafeStep> unsafeStep;  // why the walk failed with EACCES, where a step was
};

/// A step from a held folder into one of its entries that is a folder or a link, kept for the
/// names that follow.
struct WalkStep {
    FolderId from;
    std::string name;
    struct stat status;  // the entry's own
    FolderRef folder;    // a folder's, held
    std::string target;  // a link's
    std::uint64_t lastUse;
};

/// Where the folder part of a name (all of it before its last part, as written) led, in the form
/// it was walked in: the folder held there, and what the step into the last part comes from.
struct HeldPath {
    std::string folderPart;
    bool dosForm;
    FolderRef folder;
    uid_t from;            // the owner of the folder that the last part is in,
    std::string fromName;  // its name as written, empty for the current folder
    std::uint64_t lastUse;
    const FolderListing* listing = nullptr;  // the folder's, as the index had it
    std::size_t listingsKnown = 0;           // when the index held this many listings
};

/// A part of a name or of a link's target, whether it is matched to its folder's entries ignoring
/// case, and whether it is a drive walked as a folder or link of the current folder.
struct NamePart {
    std::string_view name;
    bool ignoringCase;
    bool ofLink = false;
    bool isDrive = false;
};

/// What a run keeps of the names that it has walked: the last steps taken, with the folders they
/// hold, and the listings of the folders searched for DOS names. The run's rights are asked once;
/// noteNewRights must follow any change of them.
struct WalkCache {
    WalkCache(PosixCalls& posixCalls, const DriveMap* driveMap)
        : calls(posixCalls), drives(driveMap) {}

    PosixCalls& calls;
    const DriveMap* drives;  // the sysop's, or none
    FolderIndex listings;
    std::vector<WalkStep> steps;
    std::vector<HeldPath> paths;  // folder parts walked without a link on the way
    std::size_t lastPath = 0;     // the one found last
    FolderRef current;
    FolderRef root;
    std::array<FolderRef, DRIVE_COUNT> driveFolders{};  // the map's, held once needed
    std::optional<std::size_t> logDrive;                // the drive of the log's name
    bool workingDriveKnown = false;           // whether the map's drives were searched for it:
    std::optional<std::size_t> workingDrive;  // the map's that holds the working folder, if any
    std::optional<bool> powers;   // whether the steps were taken with powers over permissions
    std::optional<uid_t> user;    // the run's user, for whom they were taken
    std::vector<NamePart> parts;  // of the walk under way, kept to spare an allocation a name
    std::uint64_t clock = 0;
};

/// Walks the name, in DOS form, from the current folder, or from the host's root for a name that
/// begins with '/'. The name is first tried exactly as written, with '/' the only separator. If
/// nothing is there, a backslash counts as a separator too and each part is matched to an entry of
/// its folder ignoring ASCII case (see matchingEntry), its folder listed once a run; a part with
/// no match is taken as written. A link on the way, and with LastLink::Follow one in the last
/// part, is read and its target walked exactly as written, at most 40 links a name.
///
/// Drives: with a drive map, a name that begins with a drive (C:\X, C:X) is walked from the map's
/// folder for it, and one of a drive that the map lacks is an unknown drive. Without one, a drive
/// such as C: is a folder or link of that name under the current folder. A DOS name that begins
/// with a backslash is walked from the root of the current drive: the drive of the log's name
/// (noteLogName), else the map's drive whose folder holds the current folder, the innermost; with
/// no current drive its folder does not exist, and it is never walked from the host's root. A
/// DOS name walked from a drive's root never climbs above it with "..".
///
/// While the run has root's powers (it is root, or holds a capability that overrides permissions),
/// a step from a folder or a link of a user other than root into an entry of someone else fails
/// with EACCES, and unsafeStep says which; the way to each of the map's folders is walked by the
/// same rule. With a map, a relative name is clamped at the root of the drive whose folder holds
/// the current folder (the innermost), and with none there it has no current drive. A last part
/// that the walk does not look at (LastLook) is the caller's to refuse so. Throws std::bad_alloc.
///
/// The last part is looked at as lastLook says. A name as written that its folder's listing lacks
/// is then walked as a DOS name without a look; one that is not looked at at all is returned as it
/// is, for the caller to look at and, where it is not there, to walk as a DOS name itself.
WalkEnd walkName(WalkCache& walks, std::string_view name, LastLink lastLink,
                 LastLook lastLook = LastLook::Always);

/// Walks the name as a DOS name, as walkName does where the name as written leads nowhere.
WalkEnd walkDosName(WalkCache& walks, std::string_view name, LastLink lastLink, LastLook lastLook);

/// Where the last part of a name lies when the name's folder part was walked before, in that
/// form, without a link on the way: the folder held there, what the step into the last part comes
/// from, and the entry, for a DOS name the one that the folder's listing matches. No allocation,
/// no system call but a listing not made yet. Nothing where the folder part was not walked so:
/// walkName walks the name then.
struct HeldEntry {
    HeldPath* path;
    std::string_view entry;  // in the name, or in the listing
    bool listedMissing;      // the folder's listing has no such entry
};
std::optional<HeldEntry> findInHeldFolder(WalkCache& walks, std::string_view name, bool dosForm);

/// Walks a folder of the host's by the full path that the sysop gave it (a drive's, in the drive
/// map), exactly as written, through links, by the same rule for root's steps as walkName: the
/// walk ends in the folder, which it holds (folder, with status), or fails as walkName's do.
/// Throws std::bad_alloc.
WalkEnd walkHostFolder(WalkCache& walks, std::string_view path);

/// Whether the walks are taken with root's powers, as walkName describes, asked once.
bool askPowers(WalkCache& walks);
inline bool hasPowers(WalkCache& walks) {
    return walks.powers ? *walks.powers : askPowers(walks);
}

/// The user whose rights the walks are taken with (the effective one), asked once.
uid_t askRunUser(WalkCache& walks);
inline uid_t runUser(WalkCache& walks) {
    return walks.user ? *walks.user : askRunUser(walks);
}

/// Notes the log's name, whose drive becomes the current drive of the names that follow.
void noteLogName(WalkCache& walks, std::string_view name);

/// Lets go of the steps taken with the run's rights until now: a folder held with other rights
/// would reach past what the run may search now.
void noteNewRights(WalkCache& walks);

}  // namespace touchlog
