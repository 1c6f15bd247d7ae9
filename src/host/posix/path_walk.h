// Names resolved one part at a time from folders that the run holds. Each part is looked at in
// the folder that the part before it led to, and the system follows no link on the way: the walk
// reads a link and walks its target itself. What was looked at is then what is opened, and a
// name is resolved once, however the folders are changed meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/dos_names.h"
#include "host/posix/walk_calls.h"

namespace touchlog {

enum class LastLink { Follow = 1, Keep = 2 };

/// A folder that the run holds: through a descriptor that only looks at it (O_PATH), or, for the
/// current folder, through the process's own hold on it (AT_FDCWD). The descriptor is closed when
/// the last one to use the folder lets go of it.
struct HeldFolder {
    int fd;
    struct stat status;
    std::optional<bool>
        onKernelFiles;  // whether its file system is one of the kernel's, once known

    explicit HeldFolder(int descriptor) : fd(descriptor), status{}, onKernelFiles{} {}
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();
};
using FolderRef = std::shared_ptr<HeldFolder>;

/// Where a name leads.
struct Walked {
    int error = 0;     // the errno of the step that failed; 0 when the walk went as far as it could
    FolderRef folder;  // the folder of the last part
    std::string last;  // the last part's name in it: as on disk, or as written when none matched
    std::optional<struct stat> status;  // the last part's when it is there (with LastLink::Keep,
                                        // a link's own)
    bool folderExists = true;           // false when a folder on the way is missing
    bool namesFolder = false;  // the name ends in a separator: it means a folder, never a file
    bool throughLink = false;  // the last part is where a link leads: never to be created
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

/// A part of a name, and whether it is matched to its folder's entries ignoring case.
struct NamePart {
    std::string_view name;
    bool ignoringCase;
};

/// What a run keeps of the names that it has walked: the last steps taken, with the folders they
/// hold, and the listings of the folders searched for DOS names. The run's rights are asked once;
/// noteNewRights must follow any change of them.
struct NameWalks {
    explicit NameWalks(WalkCalls& walkCalls) : calls(walkCalls) {}

    WalkCalls& calls;
    FolderIndex listings;
    std::vector<WalkStep> steps;
    FolderRef current;
    FolderRef root;
    std::optional<uid_t> user;    // the effective user that the steps were taken as
    std::vector<NamePart> parts;  // of the walk under way, kept to spare an allocation a name
    std::uint64_t clock = 0;
};

/// Walks the name, in DOS form, from the current folder, or from the root for a name that begins
/// with a separator. The name is first tried exactly as written, with '/' the only separator. If
/// nothing is there, a backslash counts as a separator too and each part is matched to an entry of
/// its folder ignoring ASCII case (see matchingEntry), its folder listed once a run; a part with
/// no match is taken as written. A drive such as C: is thus a folder or link of that name under
/// the current folder. A link on the way, and with LastLink::Follow one in the last part, is read
/// and its target walked exactly as written, at most 40 links a name. While the run has root's
/// powers, a step from a folder or a link of a user other than root into an entry of someone else
/// fails with EACCES. Throws std::bad_alloc.
Walked walkName(NameWalks& walks, std::string_view name, LastLink lastLink);

/// Lets go of the steps taken with the run's rights until now: a folder held with other rights
/// would reach past what the run may search now.
void noteNewRights(NameWalks& walks);

}  // namespace touchlog
