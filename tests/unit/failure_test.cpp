#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "driver/report_failure.h"
#include "failure/failure.h"
#include "fake_file_system.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

// The values of one enum as a header of the failure floor spells them, so that a value added
// there without its row in a table fails here.
std::vector<int> valuesOfEnum(const std::string& header, const std::string& name) {
    std::ifstream source(TOUCHLOG_SOURCE_DIR "/src/failure/" + header);
    const std::regex start("^enum class " + name + " ");
    const std::regex value("^ *[A-Za-z0-9]+ = ([0-9]+),");
    std::vector<int> values;
    bool inside = false;
    for (std::string line; std::getline(source, line);) {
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

// Each value of the enum has one row in the table, and the table has no row for anything else.
template <typename Table, typename KeyOf>
void expectOneRowEach(const std::vector<int>& values, const Table& table, KeyOf keyOf,
                      const char* what) {
    ASSERT_FALSE(values.empty()) << what << ": no values read from the source";
    std::multiset<int> rows;
    for (const auto& row : table) {
        rows.insert(keyOf(row));
    }
    for (const int value : values) {
        EXPECT_EQ(rows.count(value), 1u) << what << " " << value;
    }
    EXPECT_EQ(rows.size(), values.size()) << what << ": a row for a value that the enum lacks";
}

TEST(FailureTables, EveryCodeHasOneRowAndTheConversionFollowsIt) {
    expectOneRowEach(valuesOfEnum("failure.h", "DosError"), DOS_ERROR_NUMBERS,
                     [](const auto& row) { return static_cast<int>(row.code); }, "DOS error");
    expectOneRowEach(valuesOfEnum("failure.h", "DeviceError"), DEVICE_ERROR_NUMBERS,
                     [](const auto& row) { return static_cast<int>(row.code); }, "device error");
    for (const auto& row : DOS_ERROR_NUMBERS) {
        EXPECT_EQ(failureNumberFor(dosFault(row.code)), row.number)
            << "DOS error " << static_cast<int>(row.code);
    }
    for (const auto& row : DEVICE_ERROR_NUMBERS) {
        EXPECT_EQ(failureNumberFor(deviceFault(row.code)), row.number)
            << "device error " << static_cast<int>(row.code);
    }
}

TEST(FailureTables, ACodeWithoutARowIsAnInternalError) {
    const Fault beyond[] = {{FaultKind::Dos, 0},    {FaultKind::Dos, DOS_ERROR_NUMBERS.size() + 1},
                            {FaultKind::Dos, 300},  {FaultKind::Device, DEVICE_ERROR_NUMBERS.size()},
                            {FaultKind::Unknown, 0}};
    for (const Fault& fault : beyond) {
        EXPECT_EQ(failureNumberFor(fault), FailureNumber::InternalError) << fault.code;
    }
    EXPECT_EQ(failureNumberFor(diskFullFault()), FailureNumber::DiskFull);
}

// Two names of one errno (EAGAIN and EWOULDBLOCK, ENOTSUP and EOPNOTSUPP) would leave a row
// that is never found.
TEST(FailureTables, EachErrnoHasOneRowAndTheConversionFollowsIt) {
    std::multiset<int> rows;
    for (const ErrnoRow& row : ERRNO_FAULTS) {
        rows.insert(row.errnoValue);
        const Fault found = faultForError(-row.errnoValue);
        EXPECT_EQ(found.kind, row.fault.kind) << "errno " << row.errnoValue;
        EXPECT_EQ(found.code, row.fault.code) << "errno " << row.errnoValue;
    }
    for (const int value : rows) {
        EXPECT_EQ(rows.count(value), 1u) << "rows for errno " << value;
    }
    EXPECT_EQ(faultForError(-4095).kind, FaultKind::Unknown);
}

TEST(FailureTables, EveryLocationHasOneRowOfWhatItWorksOnAndItsWords) {
    expectOneRowEach(valuesOfEnum("locations.h", "Location"), LOCATIONS,
                     [](const LocationRow& row) { return static_cast<int>(row.location); },
                     "location");
    for (const LocationRow& row : LOCATIONS) {
        EXPECT_FALSE(row.step.empty()) << static_cast<int>(row.location);
    }
}

TEST(FailureTables, EveryFailureNumberHasOneMeaning) {
    expectOneRowEach(valuesOfEnum("failure.h", "FailureNumber"), FAILURE_MEANINGS,
                     [](const FailureMeaning& row) { return static_cast<int>(row.number); },
                     "failure number");
    EXPECT_EQ(meaningOf(static_cast<FailureNumber>(99)), meaningOf(FailureNumber::InternalError));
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
