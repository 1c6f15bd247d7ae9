#include <gtest/gtest.h>

#include "expect_failure.h"
#include "fake_file_system.h"
#include "redate/redate.h"

namespace touchlog {
namespace {

using Calls = std::vector<std::string>;

TEST(Redate, ReadsAndWritesBackOnlyTheFirstByte) {
    for (const std::string& content : {std::string("abc"), std::string("\0", 1),
                                       std::string("\x1a"), std::string(100000, 'z')}) {
        testing::FakeFileSystem files;
        files.files["UP"].bytes = content;
        EXPECT_EQ(redateFile(files, "UP"), UploadLook::Redate);
        EXPECT_EQ(files.files["UP"].bytes, content);
        EXPECT_TRUE(files.files["UP"].stamped);
        EXPECT_EQ(files.calls,
                  (Calls{"openUpload UP", "readAt UP 0 1", "writeAt UP 0 1", "close UP"}));
        EXPECT_TRUE(files.openNames().empty());
    }
}

TEST(Redate, StampsAnEmptyFileWithoutWriting) {
    testing::FakeFileSystem files;
    files.files["UP"];
    EXPECT_EQ(redateFile(files, "UP"), UploadLook::Redate) << "an empty file is re-dated too";
    EXPECT_EQ(files.files["UP"].bytes, "");
    EXPECT_TRUE(files.files["UP"].stamped);
    EXPECT_EQ(files.calls,
              (Calls{"openUpload UP", "readAt UP 0 1", "stampWithCurrentTime UP", "close UP"}));
}

TEST(Redate, CreatesAMissingFileEmpty) {
    testing::FakeFileSystem files;
    EXPECT_EQ(redateFile(files, "NEW"), UploadLook::CreateEmpty);
    ASSERT_TRUE(files.files.contains("NEW"));
    EXPECT_EQ(files.files["NEW"].bytes, "");
    EXPECT_EQ(files.calls.at(0), "openUpload NEW");
    EXPECT_EQ(files.calls.at(1), "readAt NEW 0 1");
}

TEST(Redate, LeavesAFileThatTheRunHasOpenAlone) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = "log";
    files.openForReading("LOG", Location::LogOpen);
    EXPECT_EQ(redateFile(files, "LOG"), UploadLook::RunFile);
    EXPECT_EQ(files.calls, (Calls{"openForReading LOG", "openUpload LOG"}));
    EXPECT_EQ(files.files["LOG"].changes, 0);
}

TEST(Redate, Failures) {
    testing::FakeFileSystem files;
    expectFailure([&] { redateFile(files, ""); }, FailureNumber::BadFileName, Location::UploadOpen);
    EXPECT_TRUE(files.calls.empty());

    files.files["RO"].readOnly = true;
    expectFailure([&] { redateFile(files, "RO"); }, FailureNumber::PathFileAccessError,
                  Location::UploadOpen);

    // A medium that takes nothing more, not even in place, as a copy-on-write file system may.
    files.files["UP"].bytes = "abc";
    files.limitEachWrite(0);
    expectFailure([&] { redateFile(files, "UP"); }, FailureNumber::DiskFull, Location::UploadWrite);
    EXPECT_EQ(files.files["UP"].bytes, "abc");
    EXPECT_TRUE(files.openNames().empty()) << "let go, for a later record that names it";
    EXPECT_EQ(files.calls.back(), "close UP");
}

TEST(Redate, AHostThatStampsNeitherReadsNorWritesAnyByte) {
    for (const std::string& content : {std::string("abc"), std::string()}) {
        testing::FakeFileSystem files;
        files.dating = UploadDating::Stamp;
        files.files["UP"].bytes = content;
        redateFile(files, "UP");
        EXPECT_EQ(files.files["UP"].bytes, content);
        EXPECT_EQ(files.files["UP"].changes, 0);
        EXPECT_TRUE(files.files["UP"].stamped);
        EXPECT_EQ(files.calls, (Calls{"openUpload UP", "stampWithCurrentTime UP", "close UP"}));
    }
}

TEST(Redate, EachStepFailsAtItsOwnLocation) {
    struct Way {
        UploadDating dating;
        std::vector<Location> steps;  // the location of each call, in order
    };
    const Way ways[] = {
        {UploadDating::WriteBack,
         {Location::UploadOpen, Location::UploadRead, Location::UploadWrite,
          Location::UploadClose}},
        {UploadDating::Stamp, {Location::UploadOpen, Location::UploadStamp, Location::UploadClose}},
    };
    for (const Way& way : ways) {
        for (std::size_t call = 1; call <= way.steps.size(); ++call) {
            testing::FakeFileSystem files;
            files.dating = way.dating;
            files.files["UP"].bytes = "abc";
            files.failCall(call, deviceFault(DeviceError::DriveNotReady));
            expectFailure([&] { redateFile(files, "UP"); }, FailureNumber::DiskNotReady,
                          way.steps[call - 1]);
            EXPECT_EQ(files.files["UP"].bytes, "abc");
            EXPECT_TRUE(files.openNames().empty()) << "let go after call " << call;
        }
    }
}

}  // namespace
}  // namespace touchlog
