// The walk of names on real files: DOS names matched in any case, folders listed once, links
// followed, and the folder that a walk holds being the one used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forwarding_calls.h"
#include "host/ascii.h"
#include "host/posix/folder_listings.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_opens.h"

namespace touchlog {
namespace {

namespace fs = std::filesystem;

/// The host's own calls, with every listing counted by folder, and some folders that fail to
/// list with the errno given.
class CountingCalls final : public testing::ForwardingCalls {
  public:
    std::map<FolderId, int> listings;
    std::map<FolderId, int> failing;
    std::vector<std::string> looks;  // the names looked at in their folders

    int statusAt(int folder, const char* name, struct stat& status) override {
        looks.emplace_back(name);
        return next_.statusAt(folder, name, status);
    }

    int listFolder(int folder, FolderListing& listing) override {
        struct stat status;  // of the current folder too, held as AT_FDCWD
        if (const int error = next_.statusAt(folder, ".", status); error < 0) {
            return error;
        }
        const FolderId id = folderIdOf(status);
        ++listings[id];
        if (const auto fails = failing.find(id); fails != failing.end()) {
            return -fails->second;
        }
        return next_.listFolder(folder, listing);
    }
};

FolderId idOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return folderIdOf(status);
}

/// A board of real files in a scratch folder, which is the current folder while a test runs.
class PathWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::string scratch = (fs::temp_directory_path() / "path_walk_XXXXXX").string();
        ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
        board_ = scratch;
        fs::current_path(board_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(board_);
    }

    static void put(const fs::path& file) {
        fs::create_directories(file.parent_path().empty() ? "." : file.parent_path());
        std::ofstream(file) << file.string();
    }

    // The folder and the name in it that the walk found, as a path from the board.
    static std::string reached(const WalkEnd& walked) {
        EXPECT_EQ(walked.error, 0);
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            if (entry.is_directory() && !entry.is_symlink() &&
                idOf(entry.path()) == folderIdOf(walked.folder->status)) {
                return (entry.path().lexically_normal() / walked.last).string();
            }
        }
        return idOf(".") == folderIdOf(walked.folder->status) ? walked.last : "?/" + walked.last;
    }

    CountingCalls calls_;
    WalkCache walks_{calls_, nullptr};

  private:
    fs::path previous_;
    fs::path board_;
};

struct NameCase {
    const char* dosName;
    const char* reached;  // the folder and the name in it, or nothing for a folder that is missing
    int error;            // a negative errno
};

TEST_F(PathWalk, FindTheEntryThatTheRulesChoose) {
    for (const char* file : {"files/Game.zip", "files/game.ZIP", "files/READ.ME", "files/read.me",
                             "files/Read.Me", "c:/bbs/x", "drives/x"}) {
        put(file);
    }
    fs::create_directory_symlink("../c:", "drives/d:");
    const NameCase cases[] = {
        {"FILES\\GAME.ZIP", "files/Game.zip", 0},  // twins: the first in byte order
        {"files\\read.me", "files/read.me", 0},    // the exact spelling first
        {"FILES\\READ.ME", "files/READ.ME", 0},
        {"Files\\rEAD.mE", "files/READ.ME", 0},
        {"C:\\BBS\\NEW.ARC", "c:/bbs/NEW.ARC", 0},  // a new file keeps its spelling
        {"NOPE\\X.ZIP", nullptr, 0},
        {"files/Game.zip", "files/Game.zip", 0},    // exactly as given
        {"DRIVES\\D:\\BBS\\X", "c:/bbs/x", 0},      // through a link, matched beyond it
        {"FILES\\..\\C:\\BBS\\X", "c:/bbs/x", 0},   // .. is the folder's parent
        {"FILES\\GAME.ZIP\\X", nullptr, -ENOTDIR},  // a file is no folder
    };
    for (const NameCase& c : cases) {
        const WalkEnd walked = walkName(walks_, c.dosName, LastLink::Follow);
        EXPECT_EQ(walked.error, c.error) << c.dosName;
        if (c.error == 0) {
            EXPECT_EQ(walked.folderExists, c.reached != nullptr) << c.dosName;
            EXPECT_EQ(c.reached ? reached(walked) : "", c.reached ? c.reached : "") << c.dosName;
        }
    }
    // Every folder was listed once, however many names were found in it and whichever way.
    EXPECT_EQ(calls_.listings, (std::map<FolderId, int>{{idOf("."), 1},
                                                        {idOf("files"), 1},
                                                        {idOf("c:"), 1},
                                                        {idOf("c:/bbs"), 1},
                                                        {idOf("drives"), 1}}));
}

TEST_F(PathWalk, AnExactNameListsNothing) {
    put("FILES/GAME.ZIP");
    EXPECT_EQ(reached(walkName(walks_, "FILES/GAME.ZIP", LastLink::Follow)), "FILES/GAME.ZIP");
    EXPECT_TRUE(calls_.listings.empty());
}

TEST_F(PathWalk, AFileMadeByTheRunIsFoundInAnyCase) {
    put("files/old.zip");
    const WalkEnd made = walkName(walks_, "FILES\\New.Zip", LastLink::Follow);
    ASSERT_EQ(reached(made), "files/New.Zip");
    ASSERT_FALSE(made.status);
    struct stat status;
    const int fd = createWalked(walks_, made, O_RDWR | O_CLOEXEC, 0644, status);
    ASSERT_GE(fd, 0);
    ::close(fd);
    noteNewFile(walks_, made);
    EXPECT_EQ(reached(walkName(walks_, "files\\NEW.ZIP", LastLink::Follow)), "files/New.Zip");
    EXPECT_EQ(calls_.listings[idOf("files")], 1) << "found without listing the folder again";
    noteNewFile(walks_, made);  // noted twice, still one entry
    EXPECT_EQ(walks_.listings.folders[idOf("files")].count, 2u);
}

// A folder listed for DOS names tells which names it lacks: the name as written of a DOS name, and
// a file that is not there at all, are then not looked at where the walk is told to trust it.
TEST_F(PathWalk, ANameThatAListingLacksIsNotLookedAt) {
    put("files/game.zip");
    walkName(walks_, "FILES\\GAME.ZIP", LastLink::Follow);  // lists . and files
    struct Case {
        const char* name;
        LastLook lastLook;
        std::vector<std::string> looks;
        bool looked;  // at the last part, as the walk went
        bool listedMissing;
        const char* reached;
    };
    const Case cases[] = {
        {"FILES\\GAME.ZIP",
         LastLook::Always,
         {"FILES\\GAME.ZIP", "game.zip"},
         true,
         false,
         "files/game.zip"},
        {"FILES\\GAME.ZIP",
         LastLook::UnlessListedMissing,
         {"game.zip"},
         true,
         false,
         "files/game.zip"},
        {"FILES\\GAME.ZIP", LastLook::Never, {}, false, false, "files/game.zip"},
        {"files/game.zip", LastLook::Never, {}, false, false, "files/game.zip"},
        {"FILES\\NEW.ZIP",
         LastLook::Always,
         {"FILES\\NEW.ZIP", "NEW.ZIP"},
         true,
         false,
         "files/NEW.ZIP"},
        {"FILES\\NEW.ZIP", LastLook::UnlessListedMissing, {}, false, true, "files/NEW.ZIP"},
        {"files/new.zip", LastLook::UnlessListedMissing, {}, false, true, "files/new.zip"},
    };
    for (const Case& c : cases) {
        calls_.looks.clear();
        const WalkEnd walked = walkName(walks_, c.name, LastLink::Follow, c.lastLook);
        EXPECT_EQ(calls_.looks, c.looks) << c.name;
        EXPECT_EQ(walked.listedMissing, c.listedMissing) << c.name;
        EXPECT_EQ(walked.looked, c.looked) << c.name;
        EXPECT_EQ(reached(walked), c.reached) << c.name;
    }
    EXPECT_EQ(calls_.listings[idOf("files")], 1);
}

// A file that came after its folder was listed, under the name as the record writes it: the
// create meets it, and it is looked at after all and opened as it is, never emptied.
TEST_F(PathWalk, AFileThatCameAfterTheListingIsLookedAtWhenTheCreateMeetsIt) {
    put("files/game.zip");
    walkName(walks_, "FILES\\GAME.ZIP", LastLink::Follow);  // lists . and files
    std::ofstream("files/LATE.ZIP") << "late";
    calls_.looks.clear();
    std::optional<NamedOpen> opened =
        openUploadByName(walks_, "FILES\\LATE.ZIP", {}, Location::UploadOpen);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->walked.status) << "opened as it was there";
    EXPECT_EQ(opened->status.st_ino, idOf("files/LATE.ZIP").inode);
    EXPECT_EQ(calls_.looks, (std::vector<std::string>{"FILES\\LATE.ZIP", "LATE.ZIP"}))
        << "looked at only once the create met it";
    EXPECT_EQ(fs::file_size("files/LATE.ZIP"), 4u);
}

// Without the right to read it, or without a descriptor to read it with.
TEST_F(PathWalk, AFolderThatCannotBeListedIsAskedAgainAndKeepsTheName) {
    put("files/game.zip");
    for (const int error : {EACCES, EMFILE}) {
        WalkCache walks{calls_, nullptr};
        calls_.listings.clear();
        calls_.failing[idOf("files")] = error;
        for (int run = 0; run < 2; ++run) {
            const WalkEnd walked = walkName(walks, "FILES\\GAME.ZIP", LastLink::Follow);
            EXPECT_EQ(reached(walked), "files/GAME.ZIP") << error;
            EXPECT_TRUE(walked.folderExists);
            EXPECT_FALSE(walked.status);
        }
        EXPECT_EQ(calls_.listings[idOf("files")], 2) << error;
        EXPECT_FALSE(walks.listings.folders.contains(idOf("files"))) << error;
    }
}

// A listing that fails for another reason would have a name taken as written, and an empty file
// made beside the real upload.
TEST_F(PathWalk, AFolderThatFailsToListFailsTheName) {
    put("files/game.zip");
    calls_.failing[idOf("files")] = EIO;
    EXPECT_EQ(walkName(walks_, "FILES\\GAME.ZIP", LastLink::Follow).error, -EIO);
}

TEST_F(PathWalk, ANameEndingInASeparatorNamesAFolder) {
    EXPECT_TRUE(walkName(walks_, "NOFILES\\", LastLink::Follow).namesFolder);
    EXPECT_TRUE(walkName(walks_, "NOFILES/", LastLink::Follow).namesFolder);
    EXPECT_FALSE(walkName(walks_, "NOFILES", LastLink::Follow).namesFolder);
}

// A folder swapped for a link to elsewhere between the walk and the open changes nothing: the
// file is opened, or made, in the folder that the walk holds.
TEST_F(PathWalk, TheWalksFolderIsTheOneUsed) {
    put("files/a.zip");
    put("elsewhere/a.zip");
    const WalkEnd existing = walkName(walks_, "FILES\\A.ZIP", LastLink::Follow);
    const WalkEnd missing = walkName(walks_, "FILES\\NEW.ZIP", LastLink::Follow);
    ASSERT_TRUE(existing.status);
    ASSERT_FALSE(missing.status);
    fs::rename("files", "moved");
    fs::create_directory_symlink("elsewhere", "files");

    struct stat status;
    const int opened = openWalked(walks_, existing, O_RDONLY | O_CLOEXEC, status);
    ASSERT_GE(opened, 0);
    ::close(opened);
    EXPECT_EQ(status.st_ino, idOf("moved/a.zip").inode);
    const int made = createWalked(walks_, missing, O_RDWR | O_CLOEXEC, 0644, status);
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(fs::exists("moved/NEW.ZIP"));
    EXPECT_FALSE(fs::exists("elsewhere/NEW.ZIP"));

    // And a later name that goes through the folder's name finds the folder held already.
    EXPECT_EQ(reached(walkName(walks_, "files/b.zip", LastLink::Follow)), "moved/b.zip");
}

// Another file put in the last part's place between the walk and the open is not opened.
TEST_F(PathWalk, AnotherFileInThePlaceOfTheOneLookedAtIsRefused) {
    put("files/a.zip");
    const WalkEnd walked = walkName(walks_, "files/a.zip", LastLink::Follow);
    fs::rename("files/a.zip", "files/old.zip");
    put("files/a.zip");
    struct stat status;
    EXPECT_EQ(openWalked(walks_, walked, O_RDONLY | O_CLOEXEC, status), ANOTHER_FILE_MEANWHILE);
}

}  // namespace
}  // namespace touchlog
