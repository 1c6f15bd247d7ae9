#include <gtest/gtest.h>

#include <map>

#include "driver/run.h"
#include "driver/run_options.h"
#include "driver/usage_screen.h"
#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/log_replacement.h"

namespace touchlog {
namespace {

using Calls = std::vector<std::string>;

TEST(Run, TemporaryLogNameFromTheFirstDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\OPUS\\OPUS.LOG", "C:\\OPUS\\OPUS.$$$"},
        {"C:\\OPUS\\OPUSLOG", "C:\\OPUS\\OPUSLOG.$$$"},
        {"C:\\BBS.1\\OPUS.LOG", "C:\\BBS.$$$"},
        {"OPUS.", "OPUS.$$$"},
        {"OPUS.$$$", "OPUS.$$$"},
        {"log ", "log .$$$"},
    };
    for (const auto& [log, temporary] : cases) {
        EXPECT_EQ(temporaryLogName(log), temporary);
    }
}

TEST(Run, CommandTextLosesOnlyLeadingBlanks) {
    EXPECT_EQ(commandTextOf("   OPUS.LOG  "), "OPUS.LOG  ");
    EXPECT_EQ(commandTextOf("\tOPUS.LOG"), "\tOPUS.LOG");
    EXPECT_EQ(commandTextOf("    "), "");
    EXPECT_EQ(commandTextOf(""), "");
}

// The option words of a table, one of which takes a value.
struct TakenOptions {
    bool keepGoing = false;
    bool dryRun = false;
    std::string wait;
};
TakenOptions taken;
constexpr auto TEST_OPTION_WORDS = std::to_array<OptionWord>({
    {"--keep-going", false, [](RunOptions&, std::string_view) { taken.keepGoing = true; }},
    {"--dry-run", false, [](RunOptions&, std::string_view) { taken.dryRun = true; }},
    {"--wait", true, [](RunOptions&, std::string_view value) { taken.wait = value; }},
});

TEST(RunOptions, TheLeadingWordsOfTheTableAreTakenAndTheRestIsTheLog) {
    struct Case {
        const char* text;
        const char* log;
        bool keepGoing;
        bool dryRun;
        const char* wait;
    };
    const Case cases[] = {
        {"OPUS.LOG", "OPUS.LOG", false, false, ""},
        {"--keep-going OPUS.LOG", "OPUS.LOG", true, false, ""},
        {"--dry-run   --keep-going OPUS.LOG ", "OPUS.LOG ", true, true, ""},
        {"--wait=30 OPUS.LOG", "OPUS.LOG", false, false, "30"},
        {"--wait= OPUS.LOG", "OPUS.LOG", false, false, ""},
        {"--wait OPUS.LOG", "--wait OPUS.LOG", false, false, ""},  // no value, no option
        {"--keep-goingX OPUS.LOG", "--keep-goingX OPUS.LOG", false, false, ""},
        {"--keep-going", "", true, false, ""},
        {"OPUS.LOG --dry-run", "OPUS.LOG --dry-run", false, false, ""},  // only leading words
        {"-- --dry-run OPUS.LOG", "--dry-run OPUS.LOG", false, false, ""},
        {"--dry-run -- -- OPUS.LOG", "-- OPUS.LOG", false, true, ""},  // only the first ends them
        {"--keep-going --", "", true, false, ""},
        {"--  OPUS.LOG", "OPUS.LOG", false, false, ""},
        {"--- OPUS.LOG", "--- OPUS.LOG", false, false, ""},
        {"./--dry-run", "./--dry-run", false, false, ""},
    };
    for (const Case& c : cases) {
        taken = {};
        RunOptions options;
        EXPECT_EQ(takeOptions(c.text, options, TEST_OPTION_WORDS), c.log) << c.text;
        EXPECT_EQ(taken.keepGoing, c.keepGoing) << c.text;
        EXPECT_EQ(taken.dryRun, c.dryRun) << c.text;
        EXPECT_EQ(taken.wait, c.wait) << c.text;
    }
}

// The program's own table: the words set the program's own options, the help wins over the
// version wherever either stands among the options, and neither is one after them.
TEST(RunOptions, TheProgramsOwnWordsSetItsOptionsAndRequests) {
    struct Case {
        const char* text;
        const char* log;
        RunOptions options;
    };
    const Case cases[] = {
        {"--keep-going --dry-run L.LOG", "L.LOG", {.keepGoing = true, .dryRun = true}},
        {"--verbose L.LOG", "L.LOG", {.verbose = true}},
        {"-v L.LOG", "L.LOG", {.verbose = true}},
        {"--help", "", {.request = Request::Help}},
        {"-h L.LOG", "L.LOG", {.request = Request::Help}},
        {"-?", "", {.request = Request::Help}},
        {"/?", "", {.request = Request::Help}},
        {"--version", "", {.request = Request::Version}},
        {"--version --help", "", {.request = Request::Help}},
        {"--help --version", "", {.request = Request::Help}},
        {"-- --help", "--help", {}},
        {"L.LOG --help", "L.LOG --help", {}},
    };
    for (const Case& c : cases) {
        RunOptions options;
        EXPECT_EQ(takeOptions(c.text, options), c.log) << c.text;
        EXPECT_EQ(options.keepGoing, c.options.keepGoing) << c.text;
        EXPECT_EQ(options.dryRun, c.options.dryRun) << c.text;
        EXPECT_EQ(options.verbose, c.options.verbose) << c.text;
        EXPECT_EQ(options.request, c.options.request) << c.text;
    }
}

const std::string kRecord = "= 12 Dec 10:00:00 OPUS UL-  GAME.ZIP";
const std::string kHandled = "= 12 Dec 10:00:00 OPUs UL-  GAME.ZIP";

TEST(Run, MarksRedatesAndReplacesTheLogInOrder) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    files.files["L.LOG"].bytes = "hello\r\n" + kRecord + "\r\n" + kHandled + "\r\n";
    files.files["GAME.ZIP"].bytes = "zip";
    EXPECT_EQ(runTouchlog(" L.LOG", files, console), 0);
    EXPECT_EQ(files.files["L.LOG"].bytes, "hello\r\n" + kHandled + "\r\n" + kHandled + "\r\n");
    EXPECT_FALSE(files.files.contains("L.$$$"));
    EXPECT_EQ(files.files["GAME.ZIP"].bytes, "zip");
    const Calls expected = {
        "openForReading L.LOG",
        "actAsOwnerOf L.LOG",
        "takeTurn L.$LK",  // only once its owner's identity is taken: the lock file is the owner's
        "isSameFile L.LOG",  // the log that the run before this one may have replaced
        "versionOf L.$NL",  // a complete copy that an earlier run left, to be put in place first
        "watchForWriters L.LOG",
        "versionOf L.LOG",
        "seekToEnd L.LOG",
        "seek L.LOG 0",
        "read L.LOG " + std::to_string(READ_BLOCK_SIZE),
        "isSameFile L.$$$",
        "openTemporary L.$$$",
        "holdAsOwnCopy L.$$$",
        "refuseUnlessSolePlainFile L.$$$",
        "versionOf L.$$$",  // a leftover would have to be read beside the log
        "makeEmpty L.$$$",
        "write L.$$$ 83",  // the block of the record's line, before its upload is re-dated
        "openUpload GAME.ZIP",
        "readAt GAME.ZIP 0 1",
        "writeAt GAME.ZIP 0 1",
        "close GAME.ZIP",
        "matchPermissions L.$$$",
        "syncUploads",  // the new dates are on the medium before the marks that stand for them
        "syncToMedium L.$$$",
        "versionOf L.LOG",
        "replace L.$$$ L.LOG",
        "closeAll",
    };
    EXPECT_EQ(files.calls, expected);
    EXPECT_TRUE(console.ended);
    EXPECT_EQ(console.rows, testing::FakeConsole().rows) << "a good run shows nothing";
}

// A dry run takes the run's steps with its hands tied: it looks at the turn, watches the log,
// reads it and looks at the temporary log, and asks for nothing that could change a file.
TEST(Run, ADryRunOnlyReadsAndLooks) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    const std::string log = "hello\r\n" + kRecord + "\r\n" + kHandled + "\r\n";
    files.files["L.LOG"].bytes = log;
    files.files["GAME.ZIP"].bytes = "zip";
    EXPECT_EQ(runTouchlog("--dry-run L.LOG", files, console), 0);
    EXPECT_EQ(console.output, "line 2: GAME.ZIP: re-date\n");
    EXPECT_EQ(files.files["L.LOG"].bytes, log);
    const Calls expected = {
        "openForReading L.LOG",
        "actAsOwnerOf L.LOG",
        "lookAtTurn L.$LK",
        "versionOf L.$NL",  // a complete copy that a stopped run left, which the run would finish
        "watchForWriters L.LOG",
        "versionOf L.LOG",
        "seekToEnd L.LOG",
        "seek L.LOG 0",
        "read L.LOG " + std::to_string(READ_BLOCK_SIZE),
        "isSameFile L.$$$",
        "openTemporaryToLook L.$$$",
        "lookAtUpload GAME.ZIP",
        "closeAll L.LOG",
    };
    EXPECT_EQ(files.calls, expected);
}

// --verbose says of each new record what was done, in the dry run's words, once it is done; a
// record whose upload failed says so too, and without --keep-going it is the last line.
TEST(Run, VerboseSaysWhatWasDoneWithEachNewRecord) {
    const std::string log = "hello\r\n" + kRecord + "\r\n" + kHandled +
                            "\r\n= 12 Dec 10:00:00 OPUS UL-  NEW.ZIP\r\n"
                            "= 12 Dec 10:00:00 OPUS UL-  RO.ZIP\r\n"
                            "= 12 Dec 10:00:00 OPUS UL-  L.LOG\r\n";
    struct Case {
        const char* command;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"--verbose --keep-going L.LOG", 75,
         "line 2: GAME.ZIP: re-date\n"
         "line 4: NEW.ZIP: create empty\n"
         "line 5: RO.ZIP: 75 path/file access error\n"
         "line 6: L.LOG: mark only: the log or its temporary log\n"},
        {"-v L.LOG", 75,
         "line 2: GAME.ZIP: re-date\n"
         "line 4: NEW.ZIP: create empty\n"
         "line 5: RO.ZIP: 75 path/file access error\n"},
        {"--keep-going L.LOG", 75, ""},
    };
    for (const Case& c : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        files.files["L.LOG"].bytes = log;
        files.files["GAME.ZIP"].bytes = "zip";
        files.files["RO.ZIP"] = {.bytes = "ro", .readOnly = true};
        EXPECT_EQ(runTouchlog(c.command, files, console), c.status) << c.command;
        EXPECT_EQ(console.output, c.output) << c.command;
        EXPECT_EQ(console.rows[1].substr(0, 25), "Error 75  at pgm-ctr: 12 ") << c.command;
    }
}

// A dry run foresees the run: the same line for each record that the run reaches, the same exit
// status, and without --keep-going the records past the first failure not reached. A record that
// names the temporary log is left alone in both, though only the run has made it.
TEST(Run, ADryRunForeseesTheRunRecordByRecord) {
    const std::string log = kRecord + "\r\n= 12 Dec 10:00:00 OPUS UL-  L.$$$\r\n" +
                            "= 12 Dec 10:00:00 OPUS UL-  RO.ZIP\r\n" +
                            "= 12 Dec 10:00:00 OPUS UL-  NEW.ZIP\r\n";
    const std::string reached =
        "line 1: GAME.ZIP: re-date\n"
        "line 2: L.$$$: mark only: the log or its temporary log\n"
        "line 3: RO.ZIP: 75 path/file access error\n";
    struct Case {
        const char* options;
        std::string foreseen;
        std::string done;
    };
    const Case cases[] = {
        {"", reached + "line 4: NEW.ZIP: not reached\n", reached},
        {"--keep-going ", reached + "line 4: NEW.ZIP: create empty\n",
         reached + "line 4: NEW.ZIP: create empty\n"},
    };
    for (const Case& c : cases) {
        std::string output[2];
        int status[2];
        for (const int dry : {1, 0}) {
            testing::FakeFileSystem files;
            testing::FakeConsole console;
            files.files["L.LOG"].bytes = log;
            files.files["GAME.ZIP"].bytes = "zip";
            files.files["RO.ZIP"] = {.bytes = "ro", .readOnly = true};
            const std::string command =
                std::string(dry ? "--dry-run " : "--verbose ") + c.options + "L.LOG";
            status[dry] = runTouchlog(command, files, console);
            output[dry] = console.output;
            EXPECT_EQ(files.files.contains("NEW.ZIP"), !dry && *c.options != '\0') << command;
        }
        EXPECT_EQ(output[1], c.foreseen) << c.options;
        EXPECT_EQ(output[0], c.done) << c.options;
        EXPECT_EQ(status[1], 75) << c.options;
        EXPECT_EQ(status[0], status[1]) << c.options;
    }
}

// A run that fails: what the board holds before, the command, and what the run leaves.
struct FailingRun {
    const char* what;
    std::map<std::string, testing::FakeFile> board;
    std::string command;
    int status;
    std::string failureLine;                   // row 2 of the screen, from its start
    std::string detailLine;                    // row 3
    std::map<std::string, std::string> after;  // files and their bytes afterwards
};

// A line over 255 bytes counts once for each piece, as the new log has it.
const std::string kLongLine(300, 'x');
const std::string kLongLog = "first\r\n" + kLongLine + "\r\n" + kRecord + "\r\nlast\r\n";

TEST(Run, AFailureEndsTheRunWithItsLinesAndLeavesTheLogAsItWas) {
    const FailingRun cases[] = {
        {"a failed upload leaves the log, and its record's line unwritten, and names its record",
         {{"L.LOG", {.bytes = kLongLog}}, {"GAME.ZIP", {.bytes = "zip", .readOnly = true}}},
         "L.LOG",
         75,
         "Error 75  at pgm-ctr: 12  ",
         "touchlog: GAME.ZIP (line 4 of L.LOG): path/file access error",
         {{"L.LOG", kLongLog},
          {"L.$$$",
           "first\r\n" + kLongLine.substr(0, 255) + "\r\n" + kLongLine.substr(255) + "\r\n"}}},
        {"a missing log is named as given, trailing blanks and all",
         {},
         "  NO LOG  ",
         53,
         "Error 53  at pgm-ctr: 3  ",
         "touchlog: NO LOG  : file not found",
         {}},
        {"a temporary log that is the log itself is refused, the log left whole",
         {{"OPUS.$$$", {.bytes = kRecord + "\r\n"}}},
         "OPUS.$$$",
         75,
         "Error 75  at pgm-ctr: 8 ",
         "touchlog: OPUS.$$$: path/file access error: the log itself",
         {{"OPUS.$$$", kRecord + "\r\n"}}},
        {"options without a log, as from a nightly line whose variable is empty, are no success",
         {{"--keep-going", {.bytes = kRecord + "\r\n"}}},
         "--keep-going ",
         53,
         "Error 53  at pgm-ctr: 41 ",
         "touchlog: file not found: no log named after the options",
         {{"--keep-going", kRecord + "\r\n"}}},
        {"the end of the options without a log",
         {},
         "--dry-run --",
         53,
         "Error 53  at pgm-ctr: 41 ",
         "touchlog: file not found: no log named after the options",
         {}},
    };
    for (const FailingRun& c : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        files.files = c.board;
        EXPECT_EQ(runTouchlog(c.command, files, console), c.status) << c.what;
        EXPECT_EQ(console.rows[1].substr(0, c.failureLine.size()), c.failureLine) << c.what;
        std::string detail = c.detailLine;
        detail.resize(80, ' ');
        EXPECT_EQ(console.rows[2], detail) << c.what;
        for (const auto& [name, bytes] : c.after) {
            EXPECT_EQ(files.files[name].bytes, bytes) << c.what << ": " << name;
        }
        EXPECT_TRUE(files.openNames().empty()) << c.what;
        EXPECT_EQ(files.calls.back().substr(0, 8), "closeAll") << c.what;
    }
}

TEST(Run, AFullDiskBeforeARecordLeavesItsUploadAlone) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "Error 61  at pgm-ctr: 10 "},
        {3, "Error 61  at pgm-ctr: 10 "},
        {5, "Error 61  at pgm-ctr: 11 "},
        {6, "Error 61  at pgm-ctr: 11 "},
    };
    for (const auto& [space, failureLine] : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        files.files["L.LOG"].bytes = "hello\r\n" + kRecord + "\r\n";
        files.files["GAME.ZIP"].bytes = "zip";
        files.limitSpace(space);
        EXPECT_EQ(runTouchlog("L.LOG", files, console), 61);
        EXPECT_EQ(files.files["L.$$$"].bytes, std::string("hello\r\n").substr(0, space));
        EXPECT_FALSE(files.files["GAME.ZIP"].stamped) << space;
        EXPECT_EQ(console.rows[1].substr(0, 25), failureLine) << space;
    }
}

// A log of lines of 64 bytes after a first line of `first` bytes, longer than one block.
std::string longLog(std::size_t first) {
    std::string log = std::string(first, 'x') + "\r\n";
    while (log.size() < 2 * READ_BLOCK_SIZE) {
        log += std::string(62, 'l') + "\r\n";
    }
    return log;
}

// The first read of a block of L.LOG once the copy exists fails as a read fault of the medium.
void failReadsOnceTheCopyIsMade(testing::FakeFileSystem& files) {
    files.beforeCall = [&files](const std::string& call) {
        if (call == "read L.LOG " + std::to_string(READ_BLOCK_SIZE) &&
            files.files.contains("L.$$$")) {
            files.failCall(files.calls.size() + 1, deviceFault(DeviceError::ReadFault));
        }
    };
}

TEST(Run, AFailedReadKeepsEveryLineBeforeItInTheCopy) {
    // The line in which the read failed is lost, also where only its line end was still to come:
    // with a first line of 64 bytes the first block ends right after a line's CR LF, with one of
    // 12 bytes it ends inside a line.
    const std::size_t linesOf64 = READ_BLOCK_SIZE / 64;
    const std::pair<std::size_t, std::size_t> cases[] = {{62, linesOf64 - 1}, {10, linesOf64}};
    for (const auto& [first, linesKept] : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        const std::string log = longLog(first);
        files.files["L.LOG"].bytes = log;
        failReadsOnceTheCopyIsMade(files);
        EXPECT_EQ(runTouchlog("L.LOG", files, console), 72);
        EXPECT_EQ(console.rows[1].substr(0, 24), "Error 72  at pgm-ctr: 6 ");
        const std::size_t kept = first + 2 + (linesKept - 1) * 64;
        EXPECT_EQ(files.files["L.$$$"].bytes, log.substr(0, kept)) << first;
        EXPECT_EQ(files.files["L.LOG"].bytes, log);
    }
}

TEST(Run, AWriteFailingBehindAFailedReadIsTheFailureReported) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    files.files["L.LOG"].bytes = longLog(62);
    files.limitSpace(100);
    failReadsOnceTheCopyIsMade(files);
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 61);
    EXPECT_EQ(console.rows[1].substr(0, 25), "Error 61  at pgm-ctr: 10 ");
    EXPECT_EQ(files.files["L.$$$"].bytes, longLog(62).substr(0, 100));
}

TEST(Run, KeepsALogThatGrewDuringTheRun) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    files.files["L.LOG"].bytes = kRecord + "\r\n";
    files.beforeCall = [&](const std::string& call) {
        if (call == "close GAME.ZIP") {
            files.files["L.LOG"].bytes += "appended\r\n";
            ++files.files["L.LOG"].changes;
        }
    };
    EXPECT_EQ(runTouchlog("L.LOG", files, console), 51);
    EXPECT_EQ(files.files["L.LOG"].bytes, kRecord + "\r\nappended\r\n");
    EXPECT_EQ(files.files["L.$$$"].bytes, kHandled + "\r\n");
    EXPECT_EQ(console.rows[1].substr(0, 25), "Error 51  at pgm-ctr: 22 ");
}

TEST(Run, RefusesNamesTheRenameCouldNotTakeBeforeOpeningAnything) {
    for (const std::size_t length : {std::size_t{124}, std::size_t{128}}) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        // 124 characters without a dot make a temporary name of 128.
        EXPECT_EQ(runTouchlog(std::string(length, 'L'), files, console), 64);
        EXPECT_EQ(files.calls, Calls{"closeAll"});
    }
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    EXPECT_EQ(runTouchlog(std::string(123, 'L'), files, console), 53) << "127 is allowed";
}

TEST(Run, UsageScreenWithoutALogPath) {
    for (const char* tail : {"", "   "}) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        console.rows.assign(25, std::string(80, '#'));
        EXPECT_EQ(runTouchlog(tail, files, console), 0);
        EXPECT_TRUE(files.calls.empty());
        for (std::size_t row = 0; row < 23; ++row) {
            std::string expected(USAGE_TEXT[row]);
            expected.resize(80, ' ');
            EXPECT_EQ(console.rows[row], expected) << "row " << row + 1;
        }
        EXPECT_EQ(console.rows[23], std::string(80, ' '));
        EXPECT_EQ(console.rows[24], std::string(80, ' '));
        EXPECT_EQ(console.row, 24);
        EXPECT_EQ(console.column, 1);
    }
}

}  // namespace
}  // namespace touchlog
