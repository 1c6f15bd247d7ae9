#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "driver/failure_subjects.h"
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

// The values of one enum as failure.h spells them, so that a value added there without its row in
// a table below fails here.
std::vector<int> valuesOfEnum(const std::string& name) {
    std::ifstream header(TOUCHLOG_SOURCE_DIR "/src/failure/failure.h");
    const std::regex start("^enum class " + name + " ");
    const std::regex value("^ *[A-Za-z]+ = ([0-9]+),");
    std::vector<int> values;
    bool inside = false;
    for (std::string line; std::getline(header, line);) {
        std::smatch match;
        if (std::regex_search(line, start)) {
            inside = true;
        } else if (inside && line.starts_with("};")) {
            break;
        } else if (inside && std::regex_search(line, match, value)) {
            values.push_back(std::stoi(match[1]));
        }
    }
    return values;
}

TEST(FailureTables, EveryLocationHasOneRowOfWhatItWorksOn) {
    const std::vector<int> locations = valuesOfEnum("Location");
    ASSERT_GE(locations.size(), 31u);
    std::multiset<int> rows;
    for (const LocationSubject& row : LOCATION_SUBJECTS) {
        rows.insert(static_cast<int>(row.location));
    }
    for (const int location : locations) {
        EXPECT_EQ(rows.count(location), 1u) << "rows for location " << location;
    }
    EXPECT_EQ(rows.size(), locations.size()) << "a row for a location that failure.h lacks";
}

TEST(FailureTables, EveryFailureNumberHasOneMeaning) {
    const std::vector<int> numbers = valuesOfEnum("FailureNumber");
    ASSERT_EQ(numbers.size(), FAILURE_MEANINGS.size());
    for (const int number : numbers) {
        EXPECT_EQ(std::count_if(FAILURE_MEANINGS.begin(), FAILURE_MEANINGS.end(),
                                [&](const FailureMeaning& m) {
                                    return static_cast<int>(m.number) == number;
                                }),
                  1)
            << "meanings of failure " << number;
    }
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
        EXPECT_EQ(reportFailure({c.number, c.location}, {}, files, console),
                  static_cast<int>(c.number));
        EXPECT_EQ(console.rows[5].substr(0, std::string_view(c.line).size()), c.line);
        EXPECT_EQ(console.rows[5].find_first_not_of(' ', std::string_view(c.line).size()),
                  std::string::npos);
        EXPECT_EQ(console.row, 7) << "the detail line follows on the next row";
    }
}

struct DetailCase {
    FailureNumber number;
    Location location;
    FailureNames names;
    std::string_view detail;
};

TEST(FailureLine, TheNextLineNamesWhatTheStepWorkedOn) {
    const FailureNames names{.log = "C:\\OPUS\\OPUS.LOG",
                             .temporaryLog = "C:\\OPUS\\OPUS.$$$",
                             .upload = "FILES\\NOPE\\B.ZIP",
                             .uploadLine = 3};
    FailureNames unnamed = names;
    unnamed.upload = "";
    unnamed.uploadLine = 18446744073709551615u;
    FailureNames hostile = names;
    hostile.upload = "A\x1b[2JB\x7f.ZIP\tX\r\n\x9aLLER";
    hostile.log = "L";
    FailureNames early = names;
    early.temporaryLog = "";
    const DetailCase cases[] = {
        {FailureNumber::FileNotFound, Location::LogOpen, names,
         "touchlog: C:\\OPUS\\OPUS.LOG: file not found"},
        {FailureNumber::PathFileAccessError, Location::TemporaryLogCreate, names,
         "touchlog: C:\\OPUS\\OPUS.$$$: path/file access error"},
        {FailureNumber::PathNotFound, Location::UploadOpen, names,
         "touchlog: FILES\\NOPE\\B.ZIP (line 3 of C:\\OPUS\\OPUS.LOG): path not found"},
        {FailureNumber::DiskMediaError, Location::UploadWrite, names,
         "touchlog: FILES\\NOPE\\B.ZIP (line 3 of C:\\OPUS\\OPUS.LOG): disk media error"},
        {FailureNumber::BadFileName, Location::UploadOpen, unnamed,
         "touchlog: line 18446744073709551615 of C:\\OPUS\\OPUS.LOG: bad file name"},
        {FailureNumber::PathFileAccessError, Location::UploadOpen, hostile,
         "touchlog: A?[2JB?.ZIP?X??\x9aLLER (line 3 of L): path/file access error"},
        {FailureNumber::DiskFull, Location::VersionOutput, names, "touchlog: disk full"},
        {FailureNumber::InternalError, Location::LineTextWrite, early, "touchlog: internal error"},
        {FailureNumber::DiskFull, static_cast<Location>(0), names, "touchlog: disk full"},
        {static_cast<FailureNumber>(99), Location::LogRead, names,
         "touchlog: C:\\OPUS\\OPUS.LOG: internal error"},
    };
    for (const DetailCase& c : cases) {
        testing::FakeFileSystem files;
        testing::FakeConsole console;
        reportFailure({c.number, c.location}, c.names, files, console);
        std::string expected(c.detail);
        expected.resize(80, ' ');
        EXPECT_EQ(console.rows[2], expected);
        EXPECT_EQ(console.row, 3);
        EXPECT_EQ(console.column, 1 + static_cast<int>(c.detail.size()));
    }
}

TEST(FailureLine, ScrollsFromTheBottomRowsAndKeepsRow25) {
    testing::FakeFileSystem files;
    testing::FakeConsole console;
    console.rows[1] = std::string(80, 'A');
    console.rows[2] = std::string(80, 'B');
    console.rows[24] = std::string(80, 'Z');
    console.placeCursor(25, 1);
    reportFailure({FailureNumber::FileNotFound, Location::LogOpen}, {.log = "L"}, files, console);
    EXPECT_EQ(console.row, 24);
    EXPECT_EQ(console.rows[1], std::string(80, ' '));  // rows 2 and 3 have moved off the top
    EXPECT_EQ(console.rows[22].substr(0, 24), "Error 53  at pgm-ctr: 3 ");
    EXPECT_EQ(console.rows[23].substr(0, 28), "touchlog: L: file not found ");
    EXPECT_EQ(console.rows[24], std::string(80, 'Z'));
}

TEST(FailureLine, ClosesEveryOpenFileAndIgnoresARefusal) {
    testing::FakeFileSystem files;
    files.files["LOG"] = {.bytes = "x"};
    files.openForReading("LOG", Location::LogOpen);
    files.failCall(2, dosFault(DosError::InvalidHandle));
    testing::FakeConsole console;
    EXPECT_EQ(reportFailure({FailureNumber::DiskFull, Location::LineEndWrite}, {}, files, console),
              61);
    EXPECT_EQ(files.calls.back(), "closeAll LOG");
    EXPECT_TRUE(files.openNames().empty());
}

}  // namespace
}  // namespace touchlog
