#include <gtest/gtest.h>

#include <algorithm>

#include "expect_failure.h"
#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/log_replacement.h"

namespace touchlog {
namespace {

struct Copy {
    std::vector<std::string> lines;
    std::string written;
    std::vector<std::string> calls;
};

// Reads the file system's LOG line by line as a run does, and copies it to TMP.
Copy copyLog(testing::FakeFileSystem& files) {
    Replacement replacement{.logPath = "LOG",
                            .temporaryPath = "TMP",
                            .lockPath = "TMP.$LK",
                            .completePath = "TMP.$NL"};
    openReplacement(files, replacement, {});
    OpenLog& log = replacement.log;
    OpenTemporaryLog& temporary = replacement.copy;
    Copy copy;
    while (!isLogAtEnd(log)) {
        const LogLine line = readLogLine(files, log);
        copy.lines.emplace_back(line.text());
        writeLogLine(files, temporary, line);
    }
    writeBufferedLines(files, temporary);
    closeAllFiles(files);
    copy.written = files.files["TMP"].bytes;
    copy.calls = files.calls;
    return copy;
}

Copy copyLog(const std::string& bytes) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = bytes;
    return copyLog(files);
}

std::size_t countCalls(const Copy& copy, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::count_if(copy.calls.begin(), copy.calls.end(),
                      [&](const std::string& call) { return call.starts_with(prefix); }));
}

// Lines of CR LF text, `size` bytes in all, that end the text framed so far: what follows them
// starts a line of its own.
std::vector<std::string> fillerLines(std::size_t size) {
    constexpr std::size_t LINE = 62;
    std::vector<std::string> lines;
    std::size_t first = size % (LINE + 2);
    if (first < 2) {
        first += LINE + 2;
    }
    lines.emplace_back(first - 2, 'f');
    for (std::size_t made = first; made < size; made += LINE + 2) {
        lines.emplace_back(LINE, 'f');
    }
    return lines;
}

std::string asCopy(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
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
        {"makeEmpty lines", "\r\n\r\n", {"", ""}},
        {"lf is data", x + "\n" + y + "\r\n", {x + "\n" + y}},
        {"cr after lf is data", x + "\n\r" + y + "\r\n", {x + "\n\r" + y}},
        {"leading lf", "\n" + x + "\r\n", {"\n" + x}},
        {"no line end", x, {x}},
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

TEST(LogLines, NeverCopyACtrlZAndReadOnBehindIt) {
    const std::string x = "x1";
    const std::string y = "y2";
    const std::string z = "\x1a";
    const std::string a254(254, 'a'), a255(255, 'a');
    const FramingCase cases[] = {
        {"after the last line", x + "\r\n" + z, {x}},
        {"between two lines", x + "\r\n" + z + y + "\r\n", {x, y}},
        {"first", z + x + "\r\n", {x}},
        {"only", z, {}},
        {"only, many", std::string(600, '\x1a'), {}},
        // Behind text, it ends the line unless a CR comes right behind it.
        {"ends the last line", x + z, {x}},
        {"between text", x + z + y + "\r\n", {x, y}},
        {"before the line end", x + z + "\r\n" + y + "\r\n", {x, y}},
        {"before a lone cr", x + z + "\r" + y, {x, y}},
        {"several between text", x + z + z + z + y, {x, y}},
        {"several before the line end", x + z + z + "\r\n" + y, {x, y}},
        {"several at the end", x + z + z, {x}},
        // A LF is data where no CR stands before it, and the Ctrl-Z that ends a line is no CR.
        {"before a lf", x + z + "\n" + y + "\r\n", {x, "\n" + y}},
        {"behind a lf, before text", x + "\n" + z + y, {x + "\n", y}},
        // Left out, it is as if it were not there.
        {"between cr and lf", x + "\r" + z + "\n" + y, {x, y}},
        {"among surplus lfs", x + "\r\n" + z + "\n\n" + z + y, {x, y}},
        {"after a lone cr", x + "\r" + z + y, {x, y}},
        {"after an empty line", "\r\n" + z + x, {"", x}},
        {"behind a lf, before a cr that is data",
         x + "\n" + z + "\r" + y + "\r\n",
         {x + "\n\r" + y}},
        {"counts for no byte of a long line",
         "\n" + z + "\r" + a254 + "bc",
         {"\n\r" + std::string(253, 'a'), "abc"}},
        // After a cut the next line has no text yet.
        {"right after a cut", a255 + z + y + "\r\n", {a255, y}},
        {"between a cut and its line end", a255 + z + "\r\n" + y, {a255, y}},
        {"one byte before a cut", a254 + z + y, {a254, y}},
    };
    for (const FramingCase& c : cases) {
        const Copy copy = copyLog(c.log);
        EXPECT_EQ(copy.lines, c.lines) << c.name;
        EXPECT_EQ(copy.written, asCopy(c.lines)) << c.name;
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

struct BoundaryCase {
    const char* name;
    std::string endOfBlock;  // the last bytes of the first block
    std::string nextBlock;   // what follows it
    std::vector<std::string> lines;
};

TEST(LogLines, FrameTheSameAcrossABlockBoundary) {
    const std::string a200(200, 'a'), a255(255, 'a');
    const BoundaryCase cases[] = {
        {"cr | lf", "x\r", "\ny\r\n", {"x", "y"}},
        {"cr | lf run", "x\r", "\n\n\ny", {"x", "y"}},
        {"cr lf | lf", "x\r\n", "\ny\r\n", {"x", "y"}},
        {"lone cr | text", "x\r", "y\r\n", {"x", "y"}},
        {"lf | cr is data", "x\n", "\ry\r\n", {"x\n\ry"}},
        {"text | text", "abc", "def\r\n", {"abcdef"}},
        {"line | end mark", "x\r\n", "\x1ay\r\n", {"x", "y"}},
        {"text | end mark", "x", "\x1a", {"x"}},
        {"text | end mark, text", "x", "\x1ay\r\n", {"x", "y"}},
        {"text, end mark | text", "x\x1a", "y\r\n", {"x", "y"}},
        {"text | end mark, cr lf", "x", "\x1a\r\ny", {"x", "y"}},
        {"text, end mark | cr lf", "x\x1a", "\r\ny", {"x", "y"}},
        {"text, end mark | end mark, text", "x\x1a", "\x1ay", {"x", "y"}},
        {"lf, end mark | cr is data", "x\n\x1a", "\ry\r\n", {"x\n\ry"}},
        {"cr | end mark, lf", "x\r", "\x1a\ny", {"x", "y"}},
        {"line, end mark | end mark", "x\r\n\x1a", "\x1a", {"x"}},
        {"cut at the boundary | end mark, cr lf", a255, "\x1a\r\nb", {a255, "b"}},
        {"cut, end mark | cr lf", a255 + "\x1a", "\r\nb", {a255, "b"}},
        {"cr lf cr | lf", "x\r\n\r", "\n", {"x", ""}},
        {"cut at the boundary | cr lf", a255, "\r\nb", {a255, "b"}},
        {"cut across the boundary",
         a200,
         std::string(100, 'a') + "\r\n",
         {a255, std::string(45, 'a')}},
        {"a block exactly", "x\r\n", "", {"x"}},
    };
    for (const BoundaryCase& c : cases) {
        std::vector<std::string> lines = fillerLines(READ_BLOCK_SIZE - c.endOfBlock.size());
        const std::string log = asCopy(lines) + c.endOfBlock + c.nextBlock;
        ASSERT_EQ(log.size(), READ_BLOCK_SIZE + c.nextBlock.size()) << c.name;
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const Copy copy = copyLog(log);
        EXPECT_EQ(copy.lines, lines) << c.name;
        EXPECT_EQ(copy.written, asCopy(lines)) << c.name;
        // One read per block, and after a line end at the end of a block one that finds the
        // next line, or nothing at all.
        EXPECT_EQ(countCalls(copy, "read LOG"), 2u) << c.name;
    }
}

TEST(LogLines, AskOneReadPerBlockAndOneWritePerFullBuffer) {
    // Lines of 64 bytes fill the buffer exactly, and the log ends in a part of a block.
    const std::size_t lineCount = 3 * COPY_BUFFER_SIZE / 64 + 5;
    const std::vector<std::string> lines(lineCount, std::string(62, 'l'));
    const std::string log = asCopy(lines);
    const Copy copy = copyLog(log);
    EXPECT_EQ(copy.written, log);
    EXPECT_EQ(countCalls(copy, "read LOG " + std::to_string(READ_BLOCK_SIZE)),
              log.size() / READ_BLOCK_SIZE + 1);
    EXPECT_EQ(countCalls(copy, "write TMP " + std::to_string(COPY_BUFFER_SIZE)), 3u);
    EXPECT_EQ(countCalls(copy, "write TMP"), 4u);
    // The turn is taken before anything of the log is looked at, and the temporary log is held,
    // checked and emptied before a line is written to it.
    const std::vector<std::string> opening = {
        "openForReading LOG",
        "actAsOwnerOf LOG",
        "takeTurn TMP.$LK",
        "isSameFile LOG",
        "versionOf TMP.$NL",
        "watchForWriters LOG",
        "versionOf LOG",
        "seekToEnd LOG",
        "seek LOG 0",
        "read LOG " + std::to_string(READ_BLOCK_SIZE),
        "isSameFile TMP",
        "openTemporary TMP",
        "holdAsOwnCopy TMP",
        "refuseUnlessSolePlainFile TMP",
        "versionOf TMP",
        "makeEmpty TMP",
    };
    EXPECT_EQ(std::vector<std::string>(copy.calls.begin(), copy.calls.begin() + 16), opening);
}

TEST(LogLines, ReadOnAcrossBlocksOfCtrlZs) {
    const std::string marks(2 * READ_BLOCK_SIZE + 7, '\x1a');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {marks, {}},
        {marks + "x\r\n", {"x"}},
        {"x" + marks + "y", {"x", "y"}},
        {"x" + marks + "\r\ny", {"x", "y"}},
        {"x\r" + marks + "\ny", {"x", "y"}},
    };
    for (const auto& [log, lines] : cases) {
        const Copy copy = copyLog(log);
        EXPECT_EQ(copy.lines, lines) << log.size();
        EXPECT_EQ(copy.written, asCopy(lines)) << log.size();
        EXPECT_EQ(countCalls(copy, "read LOG"), log.size() / READ_BLOCK_SIZE + 1) << log.size();
    }
}

TEST(LogLines, ABufferOfEmptyLinesKnowsEachOfItsLineEnds) {
    // The most lines that the buffer holds, then one more: each is only its CR LF.
    std::string log;
    for (std::size_t line = 0; line <= COPY_BUFFER_SIZE / LINE_END.size(); ++line) {
        log += LINE_END;
    }
    const Copy copy = copyLog(log);
    EXPECT_EQ(copy.written, log);
    EXPECT_EQ(countCalls(copy, "write TMP " + std::to_string(COPY_BUFFER_SIZE)), 1u);
    EXPECT_EQ(copy.calls[copy.calls.size() - 2], "write TMP 2");
    for (const std::size_t space : {std::size_t{1}, COPY_BUFFER_SIZE - 1, COPY_BUFFER_SIZE + 1}) {
        testing::FakeFileSystem files;
        files.files["LOG"].bytes = log;
        files.limitSpace(space);
        expectFailure([&] { copyLog(files); }, FailureNumber::DiskFull, Location::LineEndWrite);
        EXPECT_EQ(files.files["TMP"].bytes, log.substr(0, space));
    }
}

TEST(LogLines, Failures) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = "only\r\n";
    Replacement nameless;
    expectFailure([&] { openReplacementToLook(files, "", nameless); }, FailureNumber::BadFileName,
                  Location::LogOpen);
    EXPECT_TRUE(files.calls.empty());
    Replacement missing{
        .logPath = "MISSING", .temporaryPath = "MISSING.$$$", .lockPath = "MISSING.$LK"};
    expectFailure([&] { openReplacement(files, missing, {}); }, FailureNumber::FileNotFound,
                  Location::LogOpen);
    // A temporary log that is the log itself is refused before it is opened.
    Replacement itself{.logPath = "LOG", .temporaryPath = "LOG", .lockPath = "LOG.$LK"};
    expectFailure([&] { openReplacement(files, itself, {}); }, FailureNumber::PathFileAccessError,
                  Location::TemporaryLogIdentity);
    closeAllFiles(files);

    Replacement replacement{.logPath = "LOG",
                            .temporaryPath = "TMP",
                            .lockPath = "TMP.$LK",
                            .completePath = "TMP.$NL"};
    openReplacement(files, replacement, {});
    OpenLog& log = replacement.log;
    readLogLine(files, log);
    ASSERT_TRUE(isLogAtEnd(log));
    expectFailure([&] { readLogLine(files, log); }, FailureNumber::InputPastEndOfFile,
                  Location::LogLineRead);
}

// The lines "ab", "" and "cde" as the copy holds them, and where one write of each line's text
// and one of its CR LF would stop when the byte at that offset is the first one not taken: T at
// a text write (10), E at a CR LF write (11).
const std::string kLines[] = {"ab", "", "cde"};
const std::string kCopy = "ab\r\n\r\ncde\r\n";
const std::string kStopsAt = "TTEEEETTTEE";

Location locationFor(char stop) {
    return stop == 'T' ? Location::LineTextWrite : Location::LineEndWrite;
}

// Buffers the lines into a fresh temporary log and hands them to the file system.
void bufferAndWrite(testing::FakeFileSystem& files) {
    files.files["LOG"].bytes = "";
    Replacement replacement{.logPath = "LOG",
                            .temporaryPath = "TMP",
                            .lockPath = "TMP.$LK",
                            .completePath = "TMP.$NL"};
    openReplacement(files, replacement, {});
    OpenTemporaryLog& temporary = replacement.copy;
    for (std::string text : kLines) {
        writeLogLine(files, temporary, {.bytes = text.data(), .length = text.size()});
    }
    writeBufferedLines(files, temporary);
}

TEST(LogLines, AFullDiskStopsTheCopyWhereTwoWritesALineWouldHave) {
    ASSERT_EQ(kStopsAt.size(), kCopy.size());
    for (std::size_t space = 0; space < kCopy.size(); ++space) {
        testing::FakeFileSystem files;
        files.limitSpace(space);
        expectFailure([&] { bufferAndWrite(files); }, FailureNumber::DiskFull,
                      locationFor(kStopsAt[space]));
        EXPECT_EQ(files.files["TMP"].bytes, kCopy.substr(0, space)) << space;
    }
    testing::FakeFileSystem files;
    files.limitSpace(kCopy.size());
    bufferAndWrite(files);
    EXPECT_EQ(files.files["TMP"].bytes, kCopy);
}

TEST(LogLines, ARefusedWriteFailsAtTheFirstByteItWasToWrite) {
    // A system that takes a few bytes a request: the rest is asked for again, and a refusal of
    // a later request names the step of the byte that request began with.
    for (std::size_t each = 1; each < kCopy.size(); ++each) {
        testing::FakeFileSystem files;
        files.limitEachWrite(each);
        bufferAndWrite(files);
        EXPECT_EQ(files.files["TMP"].bytes, kCopy) << each;
        const std::size_t requests = (kCopy.size() + each - 1) / each;
        const std::size_t firstWrite = files.calls.size() - requests + 1;
        EXPECT_EQ(files.calls[firstWrite - 1], "write TMP " + std::to_string(kCopy.size()));
        for (std::size_t refused = 0; refused < requests; ++refused) {
            testing::FakeFileSystem refusing;
            refusing.limitEachWrite(each);
            refusing.failCall(firstWrite + refused, deviceFault(DeviceError::WriteFault));
            expectFailure([&] { bufferAndWrite(refusing); }, FailureNumber::DiskMediaError,
                          locationFor(kStopsAt[refused * each]));
            EXPECT_EQ(refusing.files["TMP"].bytes, kCopy.substr(0, refused * each));
        }
    }
}

TEST(LogLines, CloseAllClosesEveryFileBeforeReportingARefusal) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = "x";
    Replacement replacement{.logPath = "LOG",
                            .temporaryPath = "TMP",
                            .lockPath = "TMP.$LK",
                            .completePath = "TMP.$NL"};
    openReplacement(files, replacement, {});
    files.failCall(files.calls.size() + 1, deviceFault(DeviceError::WriteFault));
    expectFailure([&] { closeAllFiles(files); }, FailureNumber::DiskMediaError,
                  Location::FilesClose);
    EXPECT_EQ(files.calls.back(), "closeAll LOG TMP");
    EXPECT_TRUE(files.openNames().empty());
}

}  // namespace
}  // namespace touchlog
