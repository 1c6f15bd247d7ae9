// The index of a folder's listing by capitals, against the rule it keeps.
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

/// A folder that lists the names given and answers nothing else.
class NamesOnlyCalls final : public testing::ForwardingCalls {
  public:
    explicit NamesOnlyCalls(std::vector<std::string> names) : names_(std::move(names)) {}

    int listFolder(int, FolderListing& listing) override {
        for (const std::string& name : names_) {
            addEntry(listing, name);
        }
        return 0;
    }

  private:
    int before(const char*) override { return -ENOSYS; }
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
// each), names that differ in a byte beyond ASCII's letters, which are no twins, a name with a
// backslash, and files that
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
    // Bytes right beside the letters, which are as far apart as a letter's two cases and are no
    // twins; and a name with a backslash, which a DOS name as written may be.
    for (const char* name : {"at`brace{.zip", "AT@BRACE[.ZIP", "files\\game.zip"}) {
        listed.push_back(name);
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
        const FolderListing* listing = nullptr;
        ASSERT_EQ(listingOf(index, calls, 3, folder, listing), 0);
        ASSERT_NE(listing, nullptr);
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
            std::vector<std::string> parts = {"", "GAME", "game1000.zip", "ODD", "FILES\\GAME.ZIP"};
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
