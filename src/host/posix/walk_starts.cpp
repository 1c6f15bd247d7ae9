#include "host/posix/walk_starts.h"

#include <fcntl.h>

#include <array>
#include <cerrno>

#include "host/posix/posix_checks.h"

namespace touchlog {
namespace {

constexpr const char* CURRENT_FOLDER = ".";
constexpr const char* ROOT_FOLDER = "/";
constexpr const char* PARENT_FOLDER_NAME = "..";
// The map's folders and the folders above the current one, looked at only.
constexpr int DRIVE_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int LOOK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// A look at the folder that the name leads to from the folder given, held: its descriptor and
// its status.
int holdFolder(WalkCache& walks, int from, const char* name, int flags, FolderRef& held) {
    const int fd = walks.calls.openAt(from, name, flags, 0);
    if (fd < 0) {
        return fd;
    }
    auto folder = std::make_shared<HeldFolder>(walks.calls, fd);
    if (const int looked = walks.calls.statusOf(fd, folder->status); looked < 0) {
        return looked;
    }
    held = std::move(folder);
    return 0;
}

// The current folder, looked at once a run.
int currentFolder(WalkCache& walks, FolderRef& folder) {
    if (!walks.current) {
        auto current = std::make_shared<HeldFolder>(walks.calls, AT_FDCWD);
        if (const int looked = walks.calls.statusAt(AT_FDCWD, CURRENT_FOLDER, current->status);
            looked < 0) {
            return looked;
        }
        walks.current = std::move(current);
    }
    folder = walks.current;
    return 0;
}

int rootFolder(WalkCache& walks, FolderRef& folder) {
    if (!walks.root) {
        if (const int held =
                holdFolder(walks, AT_FDCWD, ROOT_FOLDER, LOOK_FLAGS | O_DIRECTORY, walks.root);
            held < 0) {
            return held;
        }
    }
    folder = walks.root;
    return 0;
}

// The map's folder for the drive, held once needed; none, and no failure, for a drive that the
// map does not name. The folder is the sysop's choice, but the way to it may run through folders
// and links of others, which root's powers must not follow from one user's files into another's.
int driveFolder(WalkCache& walks, std::size_t drive, FolderRef& folder,
                std::optional<UnsafeStep>* refused) {
    const std::string& path = walks.drives->folders[drive];
    if (path.empty()) {
        folder.reset();
        return 0;
    }
    FolderRef& held = walks.driveFolders[drive];
    if (!held) {
        WalkEnd walked = walkHostFolder(walks, path);
        if (walked.error != 0) {
            if (refused != nullptr) {
                *refused = std::move(walked.unsafeStep);
            }
            return walked.error;
        }
        if (!walked.folderExists || !walked.status) {
            return -ENOENT;
        }
        held = std::move(walked.folder);
    }
    folder = held;
    return 0;
}

namespace {

// The map's drive whose folder holds the current folder, the innermost: the current folder and
// each folder above it in turn, up to the root, against the map's folders.
int driveHoldingCurrentFolder(WalkCache& walks, std::optional<std::size_t>& holding) {
    std::array<std::optional<FolderId>, DRIVE_COUNT> mapped{};
    for (std::size_t drive = 0; drive < DRIVE_COUNT; ++drive) {
        FolderRef folder;
        // A folder that cannot be had holds nothing.
        if (driveFolder(walks, drive, folder) == 0 && folder) {
            mapped[drive] = folderIdOf(folder->status);
        }
    }
    holding.reset();
    FolderRef at;
    if (const int looked = currentFolder(walks, at); looked < 0) {
        return looked;
    }
    while (true) {
        const FolderId id = folderIdOf(at->status);
        for (std::size_t drive = 0; drive < DRIVE_COUNT; ++drive) {
            if (mapped[drive] == id) {
                holding = drive;
                return 0;
            }
        }
        FolderRef parent;
        if (const int held = holdFolder(walks, at->fd(), PARENT_FOLDER_NAME, DRIVE_FLAGS, parent);
            held < 0) {
            return held;
        }
        if (folderIdOf(parent->status) == id) {
            return 0;  // the root, which is its own parent
        }
        at = std::move(parent);
    }
}

}  // namespace

int workingDrive(WalkCache& walks, std::optional<std::size_t>& drive) {
    if (!walks.workingDriveKnown) {
        if (const int found = driveHoldingCurrentFolder(walks, walks.workingDrive); found < 0) {
            return found;
        }
        walks.workingDriveKnown = true;
    }
    drive = walks.workingDrive;
    return 0;
}

// The drive that a name from a drive's root is walked from: the log's, else the map's that holds
// the current folder.
int currentDrive(WalkCache& walks, std::optional<std::size_t>& drive) {
    if (walks.logDrive || !walks.drives) {
        drive = walks.logDrive;
        return 0;
    }
    return workingDrive(walks, drive);
}

}  // namespace touchlog
