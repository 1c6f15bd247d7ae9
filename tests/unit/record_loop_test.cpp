#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fake_file_system.h"
#include "log/log_lines.h"

// The copy is written a block at a time, and the records of a block are handled only once it is
// written: what the record loop does with each block, and what a failure leaves in the copy.
namespace touchlog {
namespace {

const std::string kPrefix = "= 12 Dec 10:00:00 ";

std::string recordOf(const std::string& name) {
    return kPrefix + "OPUS UL-  " + name;
}
std::string handledOf(const std::string& name) {
    return kPrefix + "OPUs UL-  " + name;
}

// A log as lines, and the same lines as the new log has them once every upload is dated.
struct Board {
    std::vector<std::string> lines;
    std::vector<std::string> uploads;

    void add(const std::string& line) { lines.push_back(line); }
    void addRecord(const std::string& name) {
        lines.push_back(recordOf(name));
        uploads.push_back(name);
    }
    std::string log() const { return joined(lines); }
    // The lines of the new log, with the records of the names given left as they were.
    std::string newLog(const std::vector<std::string>& unmarked = {}) const {
        std::vector<std::string> marked = lines;
        for (std::string& line : marked) {
            for (const std::string& name : uploads) {
                if (line == recordOf(name) &&
                    std::find(unmarked.begin(), unmarked.end(), name) == unmarked.end()) {
                    line = handledOf(name);
                }
            }
        }
        return joined(marked);
    }
    // Where the line of the record that names the upload begins, in the log and its copy.
    std::size_t offsetOf(const std::string& name) const {
        return log().find(recordOf(name) + "\r\n");
    }
    void putOn(testing::FakeFileSystem& files) const {
        files.files["L.LOG"].bytes = log();
        for (const std::string& name : uploads) {
            files.files[name].bytes = "bytes of " + name;
        }
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        return text;
    }
};

// A board of several blocks of the copy, each with records among lines of 100 bytes.
Board severalBlocks() {
    Board board;
    const std::size_t linesABlock = COPY_BUFFER_SIZE / 102;
    for (int block = 0; block < 3; ++block) {
        for (std::size_t line = 0; line < linesABlock - 3; ++line) {
            board.add(std::string(100, static_cast<char>('a' + block)));
            if (line % 200 == 100) {
                board.addRecord("UP" + std::to_string(block) + std::to_string(line / 200) + ".ZIP");
            }
        }
    }
    return board;
}

// The index of the first call that begins so, or the number of calls.
std::size_t firstCall(const testing::FakeFileSystem& files, const std::string& start) {
    return static_cast<std::size_t>(
        std::find_if(files.calls.begin(), files.calls.end(),
                     [&](const std::string& call) { return call.rfind(start, 0) == 0; }) -
        files.calls.begin());
}

// How many bytes of the copy the writes before the call had handed over.
std::size_t writtenBefore(const testing::FakeFileSystem& files, std::size_t call) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < call; ++i) {
        if (files.calls[i].rfind("write L.$$$ ", 0) == 0) {
            bytes += std::stoul(files.calls[i].substr(12));
        }
    }
    return bytes;
}

TEST(RecordLoop, EachUploadIsTouchedOnlyOnceItsWholeBlockIsInTheCopy) {
    const Board board = severalBlocks();
    ASSERT_GT(board.log().size(), 2 * COPY_BUFFER_SIZE);
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    board.putOn(files);
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 0);
    EXPECT_EQ(files.files["L.LOG"].bytes, board.newLog());
    // Every block but the last fills the buffer, but for less than a line.
    std::vector<std::size_t> writes;
    for (const std::string& call : files.calls) {
        if (call.rfind("write L.$$$ ", 0) == 0) {
            writes.push_back(std::stoul(call.substr(12)));
        }
    }
    ASSERT_GE(writes.size(), 3u);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_GT(writes[i], COPY_BUFFER_SIZE - MAX_LINE_LENGTH - 2) << "block " << i;
    }
    for (const std::string& name : board.uploads) {
        const std::size_t opened = firstCall(files, "openUpload " + name);
        const std::size_t written = writtenBefore(files, opened);
        // Every line of the record's block is in the copy, and nothing of the next block.
        EXPECT_GE(written, board.offsetOf(name) + recordOf(name).size() + 2) << name;
        EXPECT_LT(written, board.offsetOf(name) + COPY_BUFFER_SIZE) << name;
    }
}

TEST(RecordLoop, ABlockWithAsManyRecordsAsCanWaitIsWrittenBeforeTheNext) {
    // Built by appending: g++ 12 at -O3 warns falsely on "U" + std::to_string(i).
    const auto upload = [](std::size_t i) { return std::string("U").append(std::to_string(i)); };
    Board board;
    for (std::size_t i = 0; i < MAX_WAITING_LINES + 10; ++i) {
        board.addRecord(upload(i));
    }
    ASSERT_LT(board.log().size(), COPY_BUFFER_SIZE);
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    board.putOn(files);
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 0);
    EXPECT_EQ(files.files["L.LOG"].bytes, board.newLog());
    const std::string last = upload(MAX_WAITING_LINES - 1);
    const std::string next = upload(MAX_WAITING_LINES);
    EXPECT_EQ(writtenBefore(files, firstCall(files, "openUpload " + last)), board.offsetOf(next));
    EXPECT_EQ(writtenBefore(files, firstCall(files, "openUpload " + next)), board.log().size());
}

// A block of five records, of which the second and the fourth cannot be dated.
Board fiveRecordsTwoBad(testing::FakeFileSystem& files) {
    Board board;
    board.add("+ first");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
        board.addRecord(name);
        board.add(std::string("after ") + name);
    }
    board.putOn(files);
    files.files["B.ZIP"].readOnly = true;
    files.files["D.ZIP"].readOnly = true;
    return board;
}

TEST(RecordLoop, GoingOnPastRecordsInTheMiddleOfABlockWritesTheirMarksBack) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    const Board board = fiveRecordsTwoBad(files);
    EXPECT_EQ(runTouchlog("--keep-going L.LOG", files, console), 75);
    EXPECT_EQ(files.files["L.LOG"].bytes, board.newLog({"B.ZIP", "D.ZIP"}));
    for (const char* name : {"A.ZIP", "C.ZIP", "E.ZIP"}) {
        EXPECT_TRUE(files.files[name].stamped) << name;
    }
    // One write of the block, and one byte in place for each record gone past.
    const std::vector<std::string> writes = [&] {
        std::vector<std::string> found;
        std::copy_if(files.calls.begin(), files.calls.end(), std::back_inserter(found),
                     [](const std::string& call) {
                         return call.rfind("write", 0) == 0 && call.find(" L.$$$ ") != call.npos;
                     });
        return found;
    }();
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "write L.$$$ " + std::to_string(board.log().size()),
                          "writeAt L.$$$ " + std::to_string(board.offsetOf("B.ZIP") + 21) + " 1",
                          "writeAt L.$$$ " + std::to_string(board.offsetOf("D.ZIP") + 21) + " 1"}));
}

TEST(RecordLoop, ARecordThatEndsTheRunCutsTheCopyBackToItsLine) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    const Board board = fiveRecordsTwoBad(files);
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 75);
    EXPECT_EQ(console.rows[1].substr(0, 25), "Error 75  at pgm-ctr: 12 ");
    EXPECT_EQ(files.files["L.LOG"].bytes, board.log());
    EXPECT_EQ(files.files["L.$$$"].bytes, board.newLog().substr(0, board.offsetOf("B.ZIP")));
    EXPECT_TRUE(files.files["A.ZIP"].stamped);
    EXPECT_FALSE(files.files["C.ZIP"].stamped) << "nothing after the failure is touched";
    const std::size_t cut = firstCall(files, "cutShort L.$$$");
    ASSERT_LT(cut, files.calls.size());
    EXPECT_EQ(files.calls[cut], "cutShort L.$$$ " + std::to_string(board.offsetOf("B.ZIP")));
    EXPECT_EQ(files.calls.size(), cut + 2) << "then only the closing of every file";
}

// A step after the failure of record B, itself failing: that failure is the one reported, at its
// own place, and the copy holds what the steps before it left: the block as written, B's mark
// and all, where the cut failed.
TEST(RecordLoop, AFailureOfTheCutOrOfTheMarkWrittenBackIsTheOneReported) {
    struct Case {
        const char* what;
        const char* command;
        std::vector<std::string> failing;  // each call that begins so fails
        const char* failureLine;
        bool cutDone;
    };
    const Case cases[] = {
        {"the cut", "L.LOG", {"cutShort"}, "Error 72  at pgm-ctr: 48 ", false},
        {"the mark written back",
         "--keep-going L.LOG",
         {"writeAt L.$$$"},
         "Error 72  at pgm-ctr: 10 ",
         true},
        {"the cut after the mark",
         "--keep-going L.LOG",
         {"writeAt L.$$$", "cutShort"},
         "Error 72  at pgm-ctr: 48 ",
         false},
    };
    for (const Case& c : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        const Board board = fiveRecordsTwoBad(files);
        files.beforeCall = [&](const std::string& call) {
            for (const std::string& failing : c.failing) {
                if (call.rfind(failing, 0) == 0) {
                    files.failCall(files.calls.size() + 1, deviceFault(DeviceError::ReadFault));
                }
            }
        };
        EXPECT_EQ(runTouchlog(c.command, files, console), 72) << c.what;
        // With --keep-going, B's own failure comes first on the screen.
        EXPECT_TRUE(
            std::any_of(console.rows.begin(), console.rows.end(),
                        [&](const std::string& row) { return row.rfind(c.failureLine, 0) == 0; }))
            << c.what;
        const std::string block = board.newLog();
        EXPECT_EQ(files.files["L.$$$"].bytes,
                  c.cutDone ? block.substr(0, board.offsetOf("B.ZIP")) : block)
            << c.what;
        EXPECT_FALSE(files.files["C.ZIP"].stamped) << c.what;
        EXPECT_EQ(files.files["L.LOG"].bytes, board.log()) << c.what;
    }
}

TEST(RecordLoop, AFullDiskAtABlockEndsTheRunBeforeItsUploadsAreTouched) {
    const Board board = severalBlocks();
    // Where each block begins, from the writes of a run with room for all of them.
    std::vector<std::size_t> blockStarts{0};
    {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        board.putOn(files);
        ASSERT_EQ(runTouchlog("L.LOG", files, console), 0);
        for (const std::string& call : files.calls) {
            if (call.rfind("write L.$$$ ", 0) == 0) {
                blockStarts.push_back(blockStarts.back() + std::stoul(call.substr(12)));
            }
        }
        ASSERT_GE(blockStarts.size(), 4u);
    }
    for (std::size_t full = 0; full + 1 < blockStarts.size(); ++full) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        board.putOn(files);
        // Room for the blocks before, and for half of this one.
        const std::size_t room = (blockStarts[full] + blockStarts[full + 1]) / 2;
        files.limitSpace(room);
        EXPECT_EQ(runTouchlog("L.LOG", files, console), 61) << full;
        EXPECT_EQ(files.files["L.$$$"].bytes, board.newLog().substr(0, room))
            << "exactly what fitted";
        for (const std::string& name : board.uploads) {
            EXPECT_EQ(files.files[name].stamped, board.offsetOf(name) < blockStarts[full])
                << "the disk full in block " << full << ": " << name;
        }
    }
}

TEST(RecordLoop, RecordsOfABlockWhoseReadFailsGoToTheCopyUnmarked) {
    Board board;
    board.add("+ first");
    board.addRecord("A.ZIP");
    while (board.log().size() < 2 * READ_BLOCK_SIZE) {
        board.add(std::string(62, 'l'));
    }
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    board.putOn(files);
    files.beforeCall = [&files](const std::string& call) {
        if (call == "read L.LOG " + std::to_string(READ_BLOCK_SIZE) &&
            files.files.contains("L.$$$")) {
            files.failCall(files.calls.size() + 1, deviceFault(DeviceError::ReadFault));
        }
    };
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 72);
    const std::string& kept = files.files["L.$$$"].bytes;
    EXPECT_EQ(kept, board.log().substr(0, kept.size())) << "the record as the log has it";
    EXPECT_GT(kept.size(), board.offsetOf("A.ZIP"));
    EXPECT_EQ(firstCall(files, "openUpload"), files.calls.size());
}

}  // namespace
}  // namespace touchlog
