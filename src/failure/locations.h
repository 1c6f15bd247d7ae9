// Every place in the program at which a step that can fail is made, what that step works on, and
// its words in the manual's table of locations: one row a location, so that a new one is added
// in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace touchlog {

// The values are fixed here, never derived from the source, so that the same place shows the same
// number in every release.
enum class Location : std::uint32_t {
    TemporaryLogName = 1,
    NameLength = 2,
    LogOpen = 3,
    LogSeekEnd = 4,
    LogSeekStart = 5,
    LogRead = 6,
    LogLineRead = 7,
    TemporaryLogIdentity = 8,
    TemporaryLogCreate = 9,
    LineTextWrite = 10,
    LineEndWrite = 11,
    UploadOpen = 12,
    UploadRead = 13,
    // 14 went back to an upload's first byte, which is now written back at its place.
    UploadWrite = 15,
    UploadStamp = 16,
    UploadClose = 17,
    TemporaryLogSync = 18,
    FilesClose = 19,
    LogReplace = 20,
    LogVersionAtOpen = 21,
    LogVersionBeforeReplace = 22,
    OwnerIdentity = 23,
    // 24 held the log against a second run, which the turn (37) does now.
    LogWatch = 25,
    TemporaryLogCheck = 26,
    TemporaryLogEmpty = 27,
    TemporaryLogPermissions = 28,
    // 29 looked for a file named like a request, which option words no longer yield to.
    VersionOutput = 30,
    TemporaryLogLock = 31,
    RunSetup = 32,
    CommandText = 33,
    UploadsSync = 34,
    DriveMap = 35,
    PowersAtStart = 36,
    Turn = 37,
    DryRunOutput = 38,
    LeftoverKeep = 39,
    LeftoverRead = 40,
    LogNameAfterOptions = 41,
    HelpOutput = 42,
    VerboseOutput = 43,
    LogAroundTurn = 44,
    CopyDiscard = 45,
    ReplacementFinish = 46,
    OldLogRemove = 47,
    TemporaryLogCut = 48,
};

/// What a step works on, which the line after the failure line names.
enum class Subject : std::uint8_t {
    None = 0,          // no file: the detail line gives the meaning alone
    Log = 1,           // the log, by its name as given
    TemporaryLog = 2,  // the temporary log, by its name
    Upload = 3,        // an upload, by its name in the log and the line number of its record
    LockFile = 4,      // the lock file of the runs' turn, by its name
};

struct LocationRow {
    Location location;
    Subject subject;
    std::string_view step;  // as the manual's table of locations says it
};

constexpr auto LOCATIONS = std::to_array<LocationRow>({
    {Location::TemporaryLogName, Subject::Log, "working out the temporary log's name"},
    {Location::NameLength, Subject::Log, "checking the length of the names"},
    {Location::LogOpen, Subject::Log, "opening the log"},
    {Location::LogSeekEnd, Subject::Log, "taking the log's size"},
    {Location::LogSeekStart, Subject::Log, "going back to the start of the log"},
    {Location::LogRead, Subject::Log, "reading the log"},
    {Location::LogLineRead, Subject::Log, "reading a line at the end of the log"},
    {Location::TemporaryLogIdentity, Subject::TemporaryLog,
     "checking that the temporary log is not the log itself"},
    {Location::TemporaryLogCreate, Subject::TemporaryLog, "creating the temporary log"},
    {Location::LineTextWrite, Subject::TemporaryLog, "writing a line to the temporary log"},
    {Location::LineEndWrite, Subject::TemporaryLog, "writing a line end to the temporary log"},
    {Location::UploadOpen, Subject::Upload, "opening (or creating) an upload"},
    {Location::UploadRead, Subject::Upload, "reading an upload's first byte"},
    {Location::UploadWrite, Subject::Upload, "writing an upload's first byte back"},
    {Location::UploadStamp, Subject::Upload, "dating an upload without writing to it"},
    {Location::UploadClose, Subject::Upload, "closing an upload"},
    {Location::TemporaryLogSync, Subject::TemporaryLog, "writing the temporary log to the disk"},
    {Location::FilesClose, Subject::Log, "closing the log and the temporary log"},
    {Location::LogReplace, Subject::Log, "putting the temporary log in the log's place"},
    {Location::LogVersionAtOpen, Subject::Log, "noting the log's size and date when it is opened"},
    {Location::LogVersionBeforeReplace, Subject::Log,
     "checking that the log did not change during the run"},
    {Location::OwnerIdentity, Subject::Log, "acting as the log's owner (root takes its identity)"},
    {Location::LogWatch, Subject::Log, "watching the log for programs that write to it"},
    {Location::TemporaryLogCheck, Subject::TemporaryLog,
     "checking that the temporary log is a file of its own"},
    {Location::TemporaryLogEmpty, Subject::TemporaryLog, "emptying the temporary log"},
    {Location::TemporaryLogPermissions, Subject::TemporaryLog,
     "giving the temporary log the log's owner, mode, ACL"},
    {Location::VersionOutput, Subject::None, "writing the version to standard output"},
    {Location::TemporaryLogLock, Subject::TemporaryLog,
     "holding the temporary log as the run's own"},
    {Location::RunSetup, Subject::None, "setting up the run"},
    {Location::CommandText, Subject::None, "forming the command text from the arguments"},
    // Written together, file system by file system: no one upload can be named.
    {Location::UploadsSync, Subject::None, "writing the re-dated uploads to the disk"},
    {Location::DriveMap, Subject::None, "reading the drive map, TOUCHLOG_DRIVES"},
    {Location::PowersAtStart, Subject::None, "giving up a user's capabilities at the start"},
    {Location::Turn, Subject::LockFile, "waiting for another run, by the lock file beside the log"},
    {Location::DryRunOutput, Subject::None, "writing a dry run's line to standard output"},
    {Location::LeftoverKeep, Subject::TemporaryLog,
     "keeping aside a leftover temporary log that holds lines"},
    {Location::LeftoverRead, Subject::TemporaryLog,
     "reading a leftover temporary log beside the log"},
    {Location::LogNameAfterOptions, Subject::None, "finding the log's name after the options"},
    {Location::HelpOutput, Subject::None, "writing the help to standard output"},
    {Location::VerboseOutput, Subject::None,
     "writing what was done with a record to standard output"},
    {Location::LogAroundTurn, Subject::Log,
     "letting go of the log for the turn, or looking at it after"},
    {Location::CopyDiscard, Subject::TemporaryLog, "leaving alone a log whose copy holds nothing new"},
    {Location::ReplacementFinish, Subject::Log,
     "finishing a replacement that an earlier run left half done"},
    {Location::OldLogRemove, Subject::Log,
     "removing the old log, where a rename cannot replace it"},
    {Location::TemporaryLogCut, Subject::TemporaryLog,
     "cutting the temporary log back to the record that failed"},
});

/// The subject of the location's row; None for a location without one.
constexpr Subject subjectOf(Location location) {
    for (const LocationRow& row : LOCATIONS) {
        if (row.location == location) {
            return row.subject;
        }
    }
    return Subject::None;
}

}  // namespace touchlog
