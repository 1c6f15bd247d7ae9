#include <gtest/gtest.h>

#include "driver/usage_screen.h"

namespace touchlog {
namespace {

TEST(UsageScreen, TextHasItsRowsAndLengths) {
    const std::size_t lengths[23] = {0,  72, 0,  77, 76, 37, 0,  77, 78, 75, 78, 77,
                                     20, 0,  43, 0,  39, 0,  67, 0,  45, 0,  68};
    for (std::size_t row = 0; row < USAGE_TEXT.size(); ++row) {
        EXPECT_EQ(USAGE_TEXT[row].size(), lengths[row]) << "row " << row + 1;
        for (const char c : USAGE_TEXT[row]) {
            EXPECT_TRUE(c >= ' ' && c <= '~') << "row " << row + 1 << " holds a byte " << int(c);
        }
    }
    EXPECT_EQ(USAGE_TEXT[1].substr(0, 16), "        TOUCHLOG");
    for (const std::size_t row : {3u, 4u, 5u}) {
        EXPECT_NE(USAGE_TEXT[row].front(), ' ') << "the credits begin at column 1";
    }
}

TEST(UsageScreen, FixedRowsReadExactly) {
    EXPECT_EQ(USAGE_TEXT[7],
              "The purpose of this utility is to read your Opus log file and change the date");
    EXPECT_EQ(USAGE_TEXT[8],
              "of all newly uploaded files to the current date.  In this way, any listings of");
    EXPECT_EQ(USAGE_TEXT[9],
              "newly uploaded files that you generate will actually contain all of the new");
    EXPECT_EQ(USAGE_TEXT[10],
              "files.  The utility will read your log file, change the date on newly uploaded");
    EXPECT_EQ(USAGE_TEXT[11],
              "files, and mark your log file to avoid re-dating the same files the next time");
    EXPECT_EQ(USAGE_TEXT[12], "you run the program.");
    EXPECT_EQ(USAGE_TEXT[14], "The command you use to run this program is:");
    EXPECT_EQ(USAGE_TEXT[16], "                    TOUCHLOG [FILENAME]");
    EXPECT_EQ(USAGE_TEXT[18],
              "where [FILENAME] is the fully qualified name of your Opus log file.");
    EXPECT_EQ(USAGE_TEXT[20], "Example:            TOUCHLOG C:\\OPUS\\OPUS.LOG");
    EXPECT_EQ(USAGE_TEXT[22],
              "This program is not guaranteed in any way.  Use it at your own risk.");
}

}  // namespace
}  // namespace touchlog
