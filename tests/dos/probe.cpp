// PROBE WHAT: one thing that the start stub, the runtime or the console does, for the harness to
// look at from outside (tests/dos/stub_test.sh, screen_test.sh):
//   TAIL ...   writes the command tail, between brackets, to standard output
//   LEVEL n    ends with ERRORLEVEL n
//   THROW      throws an exception that nothing catches
//   USAGE      draws the usage screen
//   FAILURE    draws the failure line of a failure met while the run was set up
//   SCROLL     writes rows 1 to 4 and 25, then four lines from row 23, with new lines between
//   WRAP       writes 85 characters from row 1, and 85 more from row 24
//   OUTPUT     writes a line to standard output through the console
#include <charconv>
#include <string_view>

#include "driver/report_failure.h"
#include "driver/usage_screen.h"
#include "host/dos/dos_console.h"
#include "runtime/dos/dos_start.h"

namespace {

using namespace touchlog;

struct Uncaught {
    int code;
};

[[gnu::noinline]] void throwUncaught() {
    throw Uncaught{1};
}

void drawScroll(Console& console) {
    console.clearScreen();
    console.write("row 1");
    console.placeCursor(2, 1);
    console.write("row 2");
    console.placeCursor(3, 1);
    console.write("row 3");
    console.placeCursor(4, 1);
    console.write("row 4");
    console.placeCursor(25, 1);
    console.write("row 25");
    console.placeCursor(23, 1);
    console.write("line 1");
    for (const std::string_view line : {"line 2", "line 3", "line 4"}) {
        console.newLine();
        console.write(line);
    }
}

void drawWrap(Console& console) {
    const std::string_view eighty =
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234";
    console.clearScreen();
    console.write(eighty);
    console.placeCursor(24, 1);
    console.write(eighty);
}

}  // namespace

extern "C" int dosMain(const char* tail, unsigned length) {
    std::string_view rest(tail, length);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::string_view what = rest.substr(0, rest.find(' '));
    DosCalls& calls = dosCalls();
    Console& console = dosConsole(calls);
    if (what == "TAIL") {
        calls.write(STANDARD_OUTPUT, "[", 1);
        calls.write(STANDARD_OUTPUT, tail, static_cast<std::uint16_t>(length));
        calls.write(STANDARD_OUTPUT, "]\r\n", 3);
        return 0;
    }
    if (what == "LEVEL") {
        const std::string_view number = rest.substr(std::min(rest.size(), what.size() + 1));
        int level = 0;
        std::from_chars(number.data(), number.data() + number.size(), level);
        return level;
    }
    if (what == "THROW") {
        throwUncaught();
    }
    if (what == "USAGE") {
        showUsageScreen(console);
        return 0;
    }
    if (what == "FAILURE") {
        return reportSetupFailure({FailureNumber::OutOfStringSpace, Location::RunSetup}, console);
    }
    if (what == "SCROLL") {
        drawScroll(console);
        return 0;
    }
    if (what == "WRAP") {
        drawWrap(console);
        return 0;
    }
    if (what == "OUTPUT") {
        console.writeOutputLine("a line on standard output", Location::VersionOutput);
        return 0;
    }
    return 1;
}
