#include <gtest/gtest.h>

#include <algorithm>

#include "driver/run.h"
#include "fake_file_system.h"

namespace touchlog {
namespace {

using Files = std::map<std::string, testing::FakeFile>;

const std::string kPrefix = "= 12 Dec 10:00:00 ";
std::string record(const std::string& name) {
    return kPrefix + "OPUS UL-  " + name;
}
std::string handled(const std::string& name) {
    return kPrefix + "OPUs UL-  " + name;
}
std::string text(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The lines that the stopped run copied, and the lines that a board appended after the stop.
const std::vector<std::string> kOld = {"first", record("GAME.ZIP"), "middle", record("NEW.ZIP")};
const std::vector<std::string> kOldHandled = {"first", handled("GAME.ZIP"), "middle",
                                              handled("NEW.ZIP")};
const std::vector<std::string> kLate = {"late", record("LATE.ZIP")};
const std::vector<std::string> kLateHandled = {"late", handled("LATE.ZIP")};
const std::vector<std::string> kOldUploads = {"GAME.ZIP", "NEW.ZIP"};
const std::vector<std::string> kUploads = {"GAME.ZIP", "NEW.ZIP", "LATE.ZIP"};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Files board() {
    Files files;
    files["L.LOG"].bytes = text(kOld);
    files["GAME.ZIP"].bytes = "zip";
    files["LATE.ZIP"].bytes = "late";
    return files;
}

// How often the calls, up to `end`, gave the upload its date: its byte written back, or an empty
// file stamped.
std::size_t datings(const std::vector<std::string>& calls, std::size_t end,
                    const std::string& upload) {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](const std::string& call) {
                          return call.starts_with("writeAt " + upload + " ") ||
                                 call == "stampWithCurrentTime " + upload;
                      }));
}

struct Outcome {
    int status;
    Files files;
    std::vector<std::string> calls;
};

Outcome runOn(Files files, ReplaceWay way, std::size_t stopAt = 0) {
    testing::FakeFileSystem fake;
    testing::FakeConsole console;
    fake.files = std::move(files);
    fake.way = way;
    if (stopAt != 0) {
        fake.stopAt(stopAt);
    }
    const int status = runTouchlog("--keep-going L.LOG", fake, console);
    return {status, std::move(fake.files), std::move(fake.calls)};
}

TEST(ReplacementByNames, TheCopyTakesItsOwnNameAndThenTheLogsOnceTheLogIsGone) {
    const Outcome run = runOn(board(), ReplaceWay::ByNames);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.files.at("L.LOG").bytes, text(kOldHandled));
    EXPECT_FALSE(run.files.contains("L.$$$"));
    EXPECT_FALSE(run.files.contains("L.$NL"));
    const auto synced = std::find(run.calls.begin(), run.calls.end(), "syncToMedium L.$$$");
    ASSERT_NE(synced, run.calls.end());
    const std::vector<std::string> tail(synced, run.calls.end());
    const std::vector<std::string> expected = {
        "syncToMedium L.$$$", "versionOf L.LOG", "keepUnder L.$$$ L.$NL",
        "close L.LOG",        "remove L.LOG",    "keepUnder L.$NL L.LOG",
        "closeAll L.LOG",  // the new log, under its name at last
    };
    EXPECT_EQ(tail, expected);
}

TEST(ReplacementByNames, AHalfDoneReplacementIsFinishedOrItsCopyKeptAside) {
    struct Case {
        std::string name;
        std::optional<std::string> log;  // before the run; none where the stopped run removed it
        std::string complete;            // L.$NL before the run
        std::string newLog;
        std::optional<std::string> kept;  // L.$01 after the run
        std::vector<std::string> dated;
    };
    const std::string oldText = text(kOld);
    const std::string newText = text(kOldHandled);
    const std::string lateNewText = text(joined(kOldHandled, kLateHandled));
    const std::string cutLine = text(kOldHandled) + kLate[0] + "\r\n" + kLate[1].substr(0, 12);
    const Case cases[] = {
        {"only the complete copy, the log removed",
         std::nullopt,
         newText,
         newText,
         std::nullopt,
         {}},
        {"the complete copy beside the old log", oldText, newText, newText, std::nullopt, {}},
        {"beside a log that a board wrote to since",
         text(joined(kOld, kLate)),
         newText,
         lateNewText,
         std::nullopt,
         {"LATE.ZIP"}},
        {"a copy cut short in a line appended to it",
         text(joined(kOld, kLate)),
         cutLine,
         lateNewText,
         std::nullopt,
         {"LATE.ZIP"}},
        {"a copy without a line end after its last line",
         text(joined(kOld, kLate)),
         newText.substr(0, newText.size() - 2),
         lateNewText,
         std::nullopt,
         {"LATE.ZIP"}},
        {"a copy older than the log, which has the marks", newText, oldText, newText, oldText, {}},
        {"a copy of another log",
         oldText,
         text({"another", "log"}),
         newText,
         text({"another", "log"}),
         {"GAME.ZIP", "NEW.ZIP"}},
        {"a new log that a board began after the old one was removed",
         text(kLate),
         newText,
         text(kLateHandled),
         newText,
         {"LATE.ZIP"}},
    };
    for (const ReplaceWay way : {ReplaceWay::ByNames, ReplaceWay::OneStep}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (way == ReplaceWay::ByNames ? ", by names" : ", in one step"));
            Files files = board();
            files.erase("L.LOG");
            if (c.log) {
                files["L.LOG"].bytes = *c.log;
            }
            files["L.$NL"].bytes = c.complete;
            const Outcome run = runOn(files, way);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.files.at("L.LOG").bytes, c.newLog);
            EXPECT_FALSE(run.files.contains("L.$NL"));
            EXPECT_FALSE(run.files.contains("L.$$$"));
            EXPECT_EQ(run.files.contains("L.$01"), c.kept.has_value());
            if (c.kept && run.files.contains("L.$01")) {
                EXPECT_EQ(run.files.at("L.$01").bytes, *c.kept);
            }
            for (const std::string& upload : kUploads) {
                const bool dated =
                    std::find(c.dated.begin(), c.dated.end(), upload) != c.dated.end();
                EXPECT_EQ(datings(run.calls, run.calls.size(), upload), dated ? 1u : 0u) << upload;
            }
        }
    }
}

// A run by names stopped before each of its calls in turn, as a reset stops it, then a run of
// either way on what it left, with or without a line that a board appended in between: the log
// holds every line, handled, and no upload that the first run dated once its complete copy had
// its own name is dated again.
TEST(ReplacementByNames, ARunStoppedAtAnyCallIsFinishedByTheNextOfEitherWay) {
    const std::size_t calls = runOn(board(), ReplaceWay::ByNames).calls.size();
    for (std::size_t stop = 1; stop <= calls + 1; ++stop) {
        const Outcome stopped = runOn(board(), ReplaceWay::ByNames, stop);
        const bool completeCopy = stopped.files.contains("L.$NL");
        for (const bool boardWrote : {false, true}) {
            for (const ReplaceWay way : {ReplaceWay::ByNames, ReplaceWay::OneStep}) {
                SCOPED_TRACE(
                    "stopped before call " + std::to_string(stop) +
                    (boardWrote ? ", a board's lines after it" : "") +
                    (way == ReplaceWay::ByNames ? ", then by names" : ", then in one step"));
                Files files = stopped.files;
                const bool logRemoved = !files.contains("L.LOG");
                if (boardWrote) {
                    files["L.LOG"].bytes += text(kLate);
                }
                const Outcome next = runOn(files, way);
                EXPECT_EQ(next.status, 0);
                EXPECT_FALSE(next.files.contains("L.$$$"));
                EXPECT_FALSE(next.files.contains("L.$NL"));
                if (boardWrote && logRemoved) {
                    // The board began a new log: the old one's new text is kept, never lost.
                    EXPECT_EQ(next.files.at("L.LOG").bytes, text(kLateHandled));
                    ASSERT_TRUE(next.files.contains("L.$01"));
                    EXPECT_EQ(next.files.at("L.$01").bytes, text(kOldHandled));
                } else {
                    EXPECT_EQ(next.files.at("L.LOG").bytes,
                              text(boardWrote ? joined(kOldHandled, kLateHandled) : kOldHandled));
                    EXPECT_FALSE(next.files.contains("L.$01"));
                }
                for (const std::string& upload : kOldUploads) {
                    const std::size_t times = datings(stopped.calls, stop - 1, upload) +
                                              datings(next.calls, next.calls.size(), upload);
                    EXPECT_GE(times, 1u) << upload;
                    if (completeCopy) {
                        EXPECT_EQ(times, 1u) << upload;
                    }
                }
                EXPECT_EQ(datings(next.calls, next.calls.size(), "LATE.ZIP"), boardWrote ? 1u : 0u);
            }
        }
    }
}

}  // namespace
}  // namespace touchlog
