#include <gtest/gtest.h>

#include <algorithm>

#include "expect_failure.h"
#include "fake_file_system.h"
#include "log/log_lines.h"

namespace touchlog {
namespace {

struct Copy {
    std::vector<std::string> lines;
    std::string written;
    std::vector<std::string> calls;
};

Copy copyLog(const std::string& bytes) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = bytes;
    OpenLog log = openLog(files, "LOG");
    const OpenTemporaryLog temporary = createTemporaryLog(files, "TMP", log);
    Copy copy;
    while (!isLogAtEnd(log)) {
        const LogLine line = readLogLine(files, log);
        copy.lines.emplace_back(line.text());
        writeLogLine(files, temporary, line);
    }
    closeAllFiles(files);
    copy.written = files.files["TMP"].bytes;
    copy.calls = files.calls;
    return copy;
}

struct FramingCase {
    const char* name;
    std::string log;
    std::vector<std::string> lines;
};

TEST(LogLines, FrameTheTextByTheDosRules) {
    const std::string x = "x1";
    const std::string y = "y2";
    const FramingCase cases[] = {
        {"crlf", x + "\r\n" + y + "\r\n", {x, y}},
        {"lone cr", x + "\r" + y, {x, y}},
        {"surplus lfs", x + "\r\n\n\n" + y + "\r\n", {x, y}},
        {"cr cr lf", x + "\r\r\n" + y + "\r\n", {x, "", y}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"lf is data", x + "\n" + y + "\r\n", {x + "\n" + y}},
        {"cr after lf is data", x + "\n\r" + y + "\r\n", {x + "\n\r" + y}},
        {"leading lf", "\n" + x + "\r\n", {"\n" + x}},
        {"no line end", x, {x}},
        {"end mark after line", x + "\r\n\x1a", {x}},
        {"end mark inside", x + "\x1a" + y + "\r\n", {x}},
        {"end mark first", "\x1a" + x, {}},
        {"empty", "", {}},
        {"binary data", std::string("\0\t\x80\xff", 4) + "\r\n", {std::string("\0\t\x80\xff", 4)}},
    };
    for (const FramingCase& c : cases) {
        const Copy copy = copyLog(c.log);
        EXPECT_EQ(copy.lines, c.lines) << c.name;
        std::string expected;
        for (const std::string& line : c.lines) {
            expected += line + "\r\n";
        }
        EXPECT_EQ(copy.written, expected) << c.name;
    }
}

TEST(LogLines, CutLongLinesAt255Bytes) {
    const std::string a254(254, 'a'), a255(255, 'a'), a300(300, 'a');
    EXPECT_EQ(copyLog(a254 + "\r\n").lines, std::vector<std::string>{a254});
    // A line end right after the cut belongs to the cut line: no empty line is added.
    EXPECT_EQ(copyLog(a255 + "\r\n" + "b\r\n").lines, (std::vector<std::string>{a255, "b"}));
    EXPECT_EQ(copyLog(a255 + "\r\n\n" + "b").lines, (std::vector<std::string>{a255, "b"}));
    EXPECT_EQ(copyLog(a300 + "\r\n").lines, (std::vector<std::string>{a255, std::string(45, 'a')}));
    EXPECT_EQ(copyLog(std::string(510, 'a')).lines, (std::vector<std::string>{a255, a255}));
    // A CR behind a cut that ends in LF does not end the cut line; it ends the next, empty one.
    EXPECT_EQ(copyLog(std::string(254, 'a') + "\n\rb\r\n").lines,
              (std::vector<std::string>{std::string(254, 'a') + "\n", "", "b"}));
}

TEST(LogLines, AskOneReadPerBlockAndTwoWritesPerLine) {
    // 128 bytes exactly, ending in CR LF: the end test holds after the last line, and no empty
    // line follows.
    const std::string block = std::string(62, 'a') + "\r\n" + std::string(62, 'b') + "\r\n";
    ASSERT_EQ(block.size(), READ_BLOCK_SIZE);
    Copy copy = copyLog(block);
    EXPECT_EQ(copy.lines.size(), 2u);
    EXPECT_EQ(copy.written, block);

    const std::string log = block + block + "tail";
    copy = copyLog(log);
    const auto count = [&](std::string_view prefix) {
        return std::count_if(copy.calls.begin(), copy.calls.end(),
                             [&](const std::string& call) { return call.starts_with(prefix); });
    };
    EXPECT_EQ(count("read LOG 128"), 3);
    EXPECT_EQ(count("write TMP"), 2 * 5);
    // The log is held before anything of it is looked at, and the temporary log is held,
    // checked and emptied before a line is written to it.
    const std::vector<std::string> opening = {
        "openForReading LOG", "actAsOwnerOf LOG", "lock LOG",   "watch LOG",
        "fileVersion LOG",    "seekToEnd LOG",    "seek LOG 0", "read LOG 128",
        "openTemporary TMP",  "holdCopy TMP",     "check TMP",  "empty TMP",
    };
    EXPECT_EQ(std::vector<std::string>(copy.calls.begin(), copy.calls.begin() + 12), opening);
}

TEST(LogLines, EmptyLineWritesOnlyItsLineEnd) {
    const Copy copy = copyLog("\r\n");
    EXPECT_EQ(std::count(copy.calls.begin(), copy.calls.end(), "write TMP 2"), 1);
    EXPECT_EQ(std::count(copy.calls.begin(), copy.calls.end(), "write TMP 0"), 0);
}

TEST(LogLines, Failures) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = "only\r\n";
    expectFailure([&] { openLog(files, ""); }, FailureNumber::BadFileName, Location::LogOpen);
    EXPECT_TRUE(files.calls.empty());
    expectFailure([&] { openLog(files, "MISSING"); }, FailureNumber::FileNotFound,
                  Location::LogOpen);

    OpenLog log = openLog(files, "LOG");
    expectFailure([&] { createTemporaryLog(files, "", log); }, FailureNumber::BadFileName,
                  Location::TemporaryLogCreate);
    expectFailure([&] { createTemporaryLog(files, "LOG", log); },
                  FailureNumber::PathFileAccessError, Location::TemporaryLogCheck);
    readLogLine(files, log);
    ASSERT_TRUE(isLogAtEnd(log));
    expectFailure([&] { readLogLine(files, log); }, FailureNumber::InputPastEndOfFile,
                  Location::LogLineRead);

    const OpenTemporaryLog temporary = createTemporaryLog(files, "TMP", log);
    files.limitSpace(1);
    LogLine line;
    line.length = 3;
    expectFailure([&] { writeLogLine(files, temporary, line); }, FailureNumber::DiskFull,
                  Location::LineTextWrite);
    files.limitSpace(2);
    line.length = 0;
    EXPECT_NO_THROW(writeLogLine(files, temporary, line));
    files.limitSpace(1);
    expectFailure([&] { writeLogLine(files, temporary, line); }, FailureNumber::DiskFull,
                  Location::LineEndWrite);
}

TEST(LogLines, CloseAllClosesEveryFileBeforeReportingARefusal) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = "x";
    const OpenLog log = openLog(files, "LOG");
    createTemporaryLog(files, "TMP", log);
    files.failCall(files.calls.size() + 1, deviceFault(DeviceError::WriteFault));
    expectFailure([&] { closeAllFiles(files); }, FailureNumber::DiskMediaError,
                  Location::FilesClose);
    EXPECT_EQ(files.calls.back(), "closeAll LOG TMP");
    EXPECT_TRUE(files.openNames().empty());
}

}  // namespace
}  // namespace touchlog
