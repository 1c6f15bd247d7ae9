#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

#include "host/posix/dos_names.h"

namespace touchlog {
namespace {

/// Folders in memory, each listing counted. A path is a file or folder when it is in `paths`.
class CountingFolders final : public HostFolders {
  public:
    std::set<std::string> paths;
    std::set<std::string> unlistable;
    std::map<std::string, int> listings;

    bool linkStatus(const std::string& path, struct stat& status) override {
        if (!paths.contains(path)) {
            errno = ENOENT;
            return false;
        }
        status = {};
        return true;
    }

    bool list(const std::string& folder, FolderListing& listing) override {
        ++listings[folder];
        if (unlistable.contains(folder)) {
            return false;
        }
        const std::string prefix = folder.empty() ? "" : folder + "/";
        for (const std::string& path : paths) {
            if (!path.starts_with(prefix)) {
                continue;
            }
            const std::string_view rest = std::string_view(path).substr(prefix.size());
            if (!rest.empty() && rest.find('/') == rest.npos) {
                addEntry(listing, rest);
            }
        }
        return true;
    }
};

struct NameCase {
    const char* dosName;
    const char* path;
    bool folderExists;
};

TEST(DosNames, FindTheEntryThatTheRulesChoose) {
    CountingFolders folders;
    folders.paths = {"files",
                     "files/Game.zip",
                     "files/game.ZIP",
                     "files/READ.ME",
                     "files/read.me",
                     "files/Read.Me",
                     "c:",
                     "c:/bbs"};
    const NameCase cases[] = {
        {"FILES\\GAME.ZIP", "files/Game.zip", true},  // twins: the first in byte order
        {"files\\read.me", "files/read.me", true},    // the exact spelling first
        {"FILES\\READ.ME", "files/READ.ME", true},
        {"Files\\rEAD.mE", "files/READ.ME", true},
        {"C:\\BBS\\NEW.ARC", "c:/bbs/NEW.ARC", true},  // a new file keeps its spelling
        {"NOPE\\X.ZIP", "NOPE/X.ZIP", false},
        {"files/Game.zip", "files/Game.zip", true},  // exactly as given
    };
    FolderIndex index;
    for (const NameCase& c : cases) {
        const HostPath found = findHostPath(c.dosName, index, folders);
        EXPECT_EQ(found.path, c.path) << c.dosName;
        EXPECT_EQ(found.folderExists, c.folderExists) << c.dosName;
    }
    // Every folder was listed once, however many names were found in it.
    EXPECT_EQ(folders.listings,
              (std::map<std::string, int>{{"", 1}, {"files", 1}, {"c:", 1}, {"c:/bbs", 1}}));
}

TEST(DosNames, AnExactNameListsNothing) {
    CountingFolders folders;
    folders.paths = {"FILES", "FILES/GAME.ZIP"};
    FolderIndex index;
    EXPECT_EQ(findHostPath("FILES/GAME.ZIP", index, folders).path, "FILES/GAME.ZIP");
    EXPECT_TRUE(folders.listings.empty());
}

TEST(DosNames, AFileMadeByTheRunIsFoundInAnyCase) {
    CountingFolders folders;
    folders.paths = {"files", "files/old.zip"};
    FolderIndex index;
    const HostPath made = findHostPath("FILES\\New.Zip", index, folders);
    ASSERT_EQ(made.path, "files/New.Zip");
    folders.paths.insert(made.path);
    addNewFile(index, made.path);
    EXPECT_EQ(findHostPath("files\\NEW.ZIP", index, folders).path, "files/New.Zip");
    EXPECT_EQ(folders.listings["files"], 1) << "found without listing the folder again";
    addNewFile(index, made.path);  // noted twice, still one entry
    EXPECT_EQ(index.folders["files"].entries.size(), 2u);
}

TEST(DosNames, AFolderThatCannotBeListedIsAskedAgainAndKeepsTheName) {
    CountingFolders folders;
    folders.paths = {"files", "files/game.zip"};
    folders.unlistable = {"files"};
    FolderIndex index;
    for (int run = 0; run < 2; ++run) {
        const HostPath found = findHostPath("FILES\\GAME.ZIP", index, folders);
        EXPECT_EQ(found.path, "files/GAME.ZIP");
        EXPECT_TRUE(found.folderExists);
    }
    EXPECT_EQ(folders.listings["files"], 2);
    EXPECT_FALSE(index.folders.contains("files"));
}

TEST(DosNames, ANameEndingInASeparatorNamesAFolder) {
    CountingFolders folders;
    FolderIndex index;
    EXPECT_TRUE(findHostPath("NOFILES\\", index, folders).namesFolder);
    EXPECT_FALSE(findHostPath("NOFILES", index, folders).namesFolder);
}

}  // namespace
}  // namespace touchlog
