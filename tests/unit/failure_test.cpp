#include <gtest/gtest.h>

#include "driver/report_failure.h"
#include "failure/failure.h"
#include "fake_file_system.h"

namespace touchlog {
namespace {

int numberFor(FaultKind kind, int code) {
    return static_cast<int>(failureNumberFor({kind, static_cast<std::uint16_t>(code)}));
}

TEST(FailureNumbers, DosErrorCodesFollowTheTable) {
    const std::map<int, int> named = {{2, 53}, {15, 53}, {18, 53}, {3, 76}, {4, 67},
                                      {5, 75}, {16, 75}, {8, 7},   {17, 74}};
    for (int code = 0; code <= 300; ++code) {
        const int expected = named.contains(code) ? named.at(code) : 51;
        EXPECT_EQ(numberFor(FaultKind::Dos, code), expected) << "DOS error " << code;
    }
}

TEST(FailureNumbers, DeviceErrorCodesFollowTheTable) {
    const int expected[16] = {70, 57, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(numberFor(FaultKind::Device, code), expected[code]) << "device error " << code;
    }
    EXPECT_EQ(numberFor(FaultKind::Device, 16), 51);
}

TEST(FailureNumbers, DiskFullAndUnknownFaults) {
    EXPECT_EQ(numberFor(FaultKind::DiskFull, 0), 61);
    EXPECT_EQ(numberFor(FaultKind::Unknown, 0), 51);
}

struct LineCase {
    FailureNumber number;
    Location location;
    const char* line;
};

TEST(FailureLine, KeepsItsLayoutForEveryWidth) {
    const LineCase cases[] = {
        {FailureNumber::FileNotFound, Location::LogOpen, "Error 53  at pgm-ctr: 3 "},
        {FailureNumber::OutOfMemory, Location::LogReplace, "Error 7  at pgm-ctr: 20 "},
        {FailureNumber::PathNotFound, static_cast<Location>(0), "Error 76  at pgm-ctr: 0 "},
        {FailureNumber::DiskFull, static_cast<Location>(4294967295u),
         "Error 61  at pgm-ctr: 4294967295 "},
    };
    for (const LineCase& c : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        console.placeCursor(5, 10);
        EXPECT_EQ(reportFailure({c.number, c.location}, files, console),
                  static_cast<int>(c.number));
        EXPECT_EQ(console.rows[5].substr(0, std::string_view(c.line).size()), c.line);
        EXPECT_EQ(console.rows[5].find_first_not_of(' ', std::string_view(c.line).size()),
                  std::string::npos);
        EXPECT_EQ(console.column, 1 + static_cast<int>(std::string_view(c.line).size()));
    }
}

TEST(FailureLine, NumberFieldsCarryASign) {
    EXPECT_EQ(numberField(-14).text(), "-14 ");
    EXPECT_EQ(numberField(0).text(), " 0 ");
    EXPECT_EQ(numberField(INT64_MIN).text(), "-9223372036854775808 ");
}

TEST(FailureLine, ScrollsFromTheBottomRowsAndKeepsRow25) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    console.rows[1] = std::string(80, 'A');
    console.rows[24] = std::string(80, 'Z');
    console.placeCursor(25, 1);
    reportFailure({FailureNumber::FileNotFound, Location::LogOpen}, files, console);
    EXPECT_EQ(console.row, 24);
    EXPECT_EQ(console.rows[1], std::string(80, ' '));  // row 2 has moved off the top
    EXPECT_EQ(console.rows[23].substr(0, 5), "Error");
    EXPECT_EQ(console.rows[24], std::string(80, 'Z'));
}

TEST(FailureLine, ClosesEveryOpenFileAndIgnoresARefusal) {
    testing::FakeFileSystem files;
    files.files["LOG"] = {.bytes = "x"};
    files.openForReading("LOG", Location::LogOpen);
    files.failCall(2, dosFault(DosError::InvalidHandle));
    testing::FakeConsole console;
    EXPECT_EQ(reportFailure({FailureNumber::DiskFull, Location::LineEndWrite}, files, console), 61);
    EXPECT_EQ(files.calls.back(), "closeAll LOG");
    EXPECT_TRUE(files.openNames().empty());
}

}  // namespace
}  // namespace touchlog
