#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver/help_text.h"
#include "driver/run.h"
#include "driver/run_options.h"
#include "fake_file_system.h"

namespace touchlog {
namespace {

bool helpNames(std::string_view words) {
    return std::any_of(HELP_TEXT.begin(), HELP_TEXT.end(), [&](std::string_view line) {
        return line.find(words) != std::string_view::npos;
    });
}

TEST(HelpText, NamesEveryOptionWordOnLinesThatFitTheScreen) {
    for (const std::string_view line : HELP_TEXT) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
            return c >= ' ' && c <= '~';
        })) << line;
    }
    for (const OptionWord& option : OPTION_WORDS) {
        EXPECT_TRUE(helpNames(option.word)) << option.word << " is not in the help";
    }
    EXPECT_TRUE(helpNames(END_OF_OPTIONS));
    for (const char* words : {"TOUCHLOG_DRIVES", "Exit status", "man touchlog"}) {
        EXPECT_TRUE(helpNames(words)) << words;
    }
}

// Whatever the board holds: a file named like the request is no log.
TEST(HelpText, GoesToStandardOutputWhateverTheBoardHolds) {
    for (const char* request : {"--help", "-h", "-?", "/?", "--keep-going --help OPUS.LOG"}) {
        testing::FakeFileSystem files;
        files.files[request].bytes = "= 12 Dec 10:00:00 OPUS UL-  GAME.ZIP\r\n";
        testing::FakeConsole console;
        EXPECT_EQ(runTouchlog(request, files, console), 0) << request;
        std::string expected;
        for (const std::string_view line : HELP_TEXT) {
            expected.append(line).append("\n");
        }
        EXPECT_EQ(console.output, expected) << request;
        EXPECT_EQ(console.rows, testing::FakeConsole().rows) << "the screen is left alone";
        EXPECT_TRUE(files.calls.empty()) << request << ": " << files.calls.front();
    }
}

}  // namespace
}  // namespace touchlog
