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

#include "host/ascii.h"
#include "host/posix/dos_names.h"
#include "host/posix/named_opens.h"
#include "host/posix/path_walk.h"

namespace touchlog {
namespace {

namespace fs = std::filesystem;

/// The host's own calls, with every listing counted by folder, and some folders that fail to
/// list with the errno given.
class CountingCalls final : public WalkCalls {
  public:
    std::map<FolderId, int> listings;
    std::map<FolderId, int> failing;

    int openAt(int folder, const char* name, int flags, mode_t mode) override {
        return real().openAt(folder, name, flags, mode);
    }
    int statusAt(int folder, const char* name, struct stat& status) override {
        return real().statusAt(folder, name, status);
    }
    int statusOf(int fd, struct stat& status) override { return real().statusOf(fd, status); }
    int readLinkAt(int folder, const char* name, std::string& target) override {
        return real().readLinkAt(folder, name, target);
    }
    int fileSystemOf(int fd, struct statfs& fileSystem) override {
        return real().fileSystemOf(fd, fileSystem);
    }
    int listFolder(int folder, FolderListing& listing) override {
        struct stat status;
        if (real().statusOf(folder, status) != 0 && real().statusAt(folder, ".", status) != 0) {
            return -1;
        }
        const FolderId id = folderIdOf(status);
        ++listings[id];
        if (const auto fails = failing.find(id); fails != failing.end()) {
            errno = fails->second;
            return -1;
        }
        return real().listFolder(folder, listing);
    }

  private:
    static WalkCalls& real() { return systemWalkCalls(); }
};

FolderId idOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return folderIdOf(status);
}

/// A board of real files in a scratch folder, which is the current folder while a test runs.
class DosNames : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::string scratch = (fs::temp_directory_path() / "dos_names_XXXXXX").string();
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
    static std::string reached(const Walked& walked) {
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
    NameWalks walks_{calls_, nullptr};

  private:
    fs::path previous_;
    fs::path board_;
};

struct NameCase {
    const char* dosName;
    const char* reached;  // the folder and the name in it, or nothing for a folder that is missing
    int error;
};

TEST_F(DosNames, FindTheEntryThatTheRulesChoose) {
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
        {"files/Game.zip", "files/Game.zip", 0},   // exactly as given
        {"DRIVES\\D:\\BBS\\X", "c:/bbs/x", 0},     // through a link, matched beyond it
        {"FILES\\..\\C:\\BBS\\X", "c:/bbs/x", 0},  // .. is the folder's parent
        {"FILES\\GAME.ZIP\\X", nullptr, ENOTDIR},  // a file is no folder
    };
    for (const NameCase& c : cases) {
        const Walked walked = walkName(walks_, c.dosName, LastLink::Follow);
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

TEST_F(DosNames, AnExactNameListsNothing) {
    put("FILES/GAME.ZIP");
    EXPECT_EQ(reached(walkName(walks_, "FILES/GAME.ZIP", LastLink::Follow)), "FILES/GAME.ZIP");
    EXPECT_TRUE(calls_.listings.empty());
}

TEST_F(DosNames, AFileMadeByTheRunIsFoundInAnyCase) {
    put("files/old.zip");
    const Walked made = walkName(walks_, "FILES\\New.Zip", LastLink::Follow);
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

// Without the right to read it, or without a descriptor to read it with.
TEST_F(DosNames, AFolderThatCannotBeListedIsAskedAgainAndKeepsTheName) {
    put("files/game.zip");
    for (const int error : {EACCES, EMFILE}) {
        NameWalks walks{calls_, nullptr};
        calls_.listings.clear();
        calls_.failing[idOf("files")] = error;
        for (int run = 0; run < 2; ++run) {
            const Walked walked = walkName(walks, "FILES\\GAME.ZIP", LastLink::Follow);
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
TEST_F(DosNames, AFolderThatFailsToListFailsTheName) {
    put("files/game.zip");
    calls_.failing[idOf("files")] = EIO;
    EXPECT_EQ(walkName(walks_, "FILES\\GAME.ZIP", LastLink::Follow).error, EIO);
}

TEST_F(DosNames, ANameEndingInASeparatorNamesAFolder) {
    EXPECT_TRUE(walkName(walks_, "NOFILES\\", LastLink::Follow).namesFolder);
    EXPECT_TRUE(walkName(walks_, "NOFILES/", LastLink::Follow).namesFolder);
    EXPECT_FALSE(walkName(walks_, "NOFILES", LastLink::Follow).namesFolder);
}

// A folder swapped for a link to elsewhere between the walk and the open changes nothing: the
// file is opened, or made, in the folder that the walk holds.
TEST_F(DosNames, TheWalksFolderIsTheOneUsed) {
    put("files/a.zip");
    put("elsewhere/a.zip");
    const Walked existing = walkName(walks_, "FILES\\A.ZIP", LastLink::Follow);
    const Walked missing = walkName(walks_, "FILES\\NEW.ZIP", LastLink::Follow);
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
TEST_F(DosNames, AnotherFileInThePlaceOfTheOneLookedAtIsRefused) {
    put("files/a.zip");
    const Walked walked = walkName(walks_, "files/a.zip", LastLink::Follow);
    fs::rename("files/a.zip", "files/old.zip");
    put("files/a.zip");
    struct stat status;
    EXPECT_EQ(openWalked(walks_, walked, O_RDONLY | O_CLOEXEC, status), -1);
    EXPECT_EQ(errno, REPLACED_MEANWHILE);
}

/// A folder that lists the names given and answers nothing else.
class NamesOnlyCalls final : public WalkCalls {
  public:
    explicit NamesOnlyCalls(std::vector<std::string> names) : names_(std::move(names)) {}

    int openAt(int, const char*, int, mode_t) override { return refused(); }
    int statusAt(int, const char*, struct stat&) override { return refused(); }
    int statusOf(int, struct stat&) override { return refused(); }
    int readLinkAt(int, const char*, std::string&) override { return refused(); }
    int fileSystemOf(int, struct statfs&) override { return refused(); }
    int listFolder(int, FolderListing& listing) override {
        for (const std::string& name : names_) {
            addEntry(listing, name);
        }
        return 0;
    }

  private:
    static int refused() {
        errno = ENOSYS;
        return -1;
    }
    std::vector<std::string> names_;
};

// The rule itself, over every name: the one of exactly that spelling, else the first in byte
// order of those that match ignoring ASCII case.
std::optional<std::string> chosenByTheRule(const std::vector<std::string>& names,
                                           const std::string& part) {
    std::optional<std::string> chosen;
    for (const std::string& name : names) {
        if (name == part) {
            return name;
        }
        if (equalIgnoringAsciiCase(name, part) && (!chosen || name < *chosen)) {
            chosen = name;
        }
    }
    return chosen;
}

std::string spelt(const std::string& name, int spelling) {
    std::string result = name;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (spelling == 1 || (spelling == 2 && i % 2 == 0) || (spelling == 3 && i == 0)) {
            result[i] = asciiUpper(result[i]);
        }
    }
    return result;
}

// A large folder, in no order, with names that differ only in case (one to three spellings of
// each), names that differ in a byte beyond ASCII's letters, which are no twins, and files that
// the run makes in it later, more than its index has room for, some twins of listed ones, one
// with a NUL in it.
TEST(FolderIndexes, EveryPartFindsTheEntryThatTheRuleChooses) {
    std::vector<std::string> listed;
    for (int n = 0; n < 1000; ++n) {
        const int base = n * 7919 % 1000;
        const std::string name = "game" + std::to_string(base) + ".zip";
        for (int spelling = 0; spelling <= base % 3; ++spelling) {
            listed.push_back(spelt(name, spelling));
        }
        if (base % 10 == 0) {
            listed.push_back(name + "\xe9");
            listed.push_back(spelt(name, 1) + "\xc9");
        }
    }
    std::vector<std::string> made;
    for (int n = 0; n < 1500; ++n) {
        made.push_back(spelt("new" + std::to_string(n) + ".arc", n % 2));
    }
    made.push_back(spelt("game4.zip", 3));  // beside game4.zip and GAME4.ZIP
    made.push_back(std::string("odd\0name", 8));

    for (const bool empty : {true, false}) {
        FolderIndex index;
        NamesOnlyCalls calls(empty ? std::vector<std::string>{} : listed);
        const FolderId folder{.device = 1, .inode = 2};
        int error = -1;
        const FolderListing* const listing = listingOf(index, calls, 3, folder, error);
        ASSERT_NE(listing, nullptr);
        ASSERT_EQ(error, 0);
        std::vector<std::string> names = empty ? std::vector<std::string>{} : listed;
        for (const bool afterTheNewFiles : {false, true}) {
            if (afterTheNewFiles) {
                for (const std::string& name : made) {
                    addNewFile(index, folder, name);
                    names.push_back(name);
                }
                addNewFile(index, folder, made.front());  // noted twice, one entry
                ASSERT_EQ(listing->count, names.size());
            }
            std::vector<std::string> parts = {"", "GAME", "game1000.zip", "ODD"};
            for (const std::string& name : names) {
                for (int spelling = 0; spelling <= 3; ++spelling) {
                    parts.push_back(spelt(name, spelling));
                }
            }
            for (const std::string& part : parts) {
                const auto found = matchingEntry(*listing, part);
                EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt,
                          chosenByTheRule(names, part))
                    << part << (empty ? " in the empty folder" : "")
                    << (afterTheNewFiles ? " after the new files" : "");
            }
        }
    }
}

}  // namespace
}  // namespace touchlog
