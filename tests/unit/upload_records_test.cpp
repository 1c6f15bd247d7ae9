#include <gtest/gtest.h>

#include <string>

#include "log/upload_records.h"

namespace touchlog {
namespace {

// A line as the reader gives it: in bytes that the marking may change.
LogLine lineIn(std::string& bytes) {
    return {.bytes = bytes.data(), .length = bytes.size()};
}

struct RecordCase {
    const char* line;
    bool isRecord;
    const char* marked;  // the line after marking, for records
    const char* name;
};

TEST(UploadRecords, AreFoundByTheMarkerInColumns19To26) {
    const RecordCase cases[] = {
        {"= 12 Dec 10:00:00 OPUS UL-  GAME.ZIP", true, "= 12 Dec 10:00:00 OPUs UL-  GAME.ZIP",
         "GAME.ZIP"},
        {"= 12 Dec 10:00:00 OPUS UL-  C:\\UP\\A.ARC by Joe  ", true,
         "= 12 Dec 10:00:00 OPUs UL-  C:\\UP\\A.ARC by Joe  ", "C:\\UP\\A.ARC by Joe  "},
        {"= 12 Dec 10:00:00 OPUS UL-", true, "= 12 Dec 10:00:00 OPUs UL-", ""},
        {"= 12 Dec 10:00:00 OPUS UL-xx", true, "= 12 Dec 10:00:00 OPUs UL-xx", ""},
        {"= 12 Dec 10:00:00 OPUS UL-xxN", true, "= 12 Dec 10:00:00 OPUs UL-xxN", "N"},
        {"= 12 Dec 10:00:00 OPUs UL-  GAME.ZIP", false, nullptr, nullptr},
        {"= 12 Dec 10:00:00 opus ul-  GAME.ZIP", false, nullptr, nullptr},
        {"= 12 Dec 10:00:0 OPUS UL-  GAME.ZIP", false, nullptr, nullptr},
        {"= 12 Dec 10:00:00  OPUS UL-  GAME.ZIP", false, nullptr, nullptr},
        {"OPUS UL-  GAME.ZIP", false, nullptr, nullptr},
        {"= 12 Dec 10:00:00 OPUS UL", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const RecordCase& c : cases) {
        std::string bytes = c.line;
        LogLine line = lineIn(bytes);
        ASSERT_EQ(isUploadRecord(line), c.isRecord) << c.line;
        if (c.isRecord) {
            markUploadRecord(line);
            EXPECT_EQ(line.text(), c.marked);
            EXPECT_FALSE(isUploadRecord(line)) << "a handled record must not match again";
            EXPECT_EQ(uploadFileName(line), c.name);
        }
    }
}

TEST(UploadRecords, NameRunsToTheEndOfALongestLine) {
    std::string text = "= 12 Dec 10:00:00 OPUS UL-  " + std::string(227, 'n');
    ASSERT_EQ(text.size(), MAX_LINE_LENGTH);
    LogLine line = lineIn(text);
    ASSERT_TRUE(isUploadRecord(line));
    markUploadRecord(line);
    EXPECT_EQ(uploadFileName(line), std::string(227, 'n'));
}

// Whatever stands behind a NUL byte is no part of the name, as the system would never see it.
TEST(UploadRecords, ANameEndsAtItsFirstNul) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\..\0\\secret\\X.TXT"s, "C:\\.."s},
        {"\0GAME.ZIP"s, ""s},
        {"GAME.ZIP\0"s, "GAME.ZIP"s},
        {"A\0B\0C"s, "A"s},
    };
    for (const auto& [written, name] : cases) {
        std::string text = "= 12 Dec 10:00:00 OPUS UL-  " + written;
        LogLine line = lineIn(text);
        ASSERT_TRUE(isUploadRecord(line));
        EXPECT_EQ(uploadFileName(line), name);
    }
}

}  // namespace
}  // namespace touchlog
