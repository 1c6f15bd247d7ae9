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

}  // namespace
}  // namespace touchlog
