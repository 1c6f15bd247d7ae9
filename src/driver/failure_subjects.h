// What each step of the run works on, so that the line after the failure line can name it. A new
// location gets its row here, like its row in the manual's table of locations.
#pragma once

#include <array>
#include <cstdint>

#include "failure/failure.h"

namespace touchlog {

enum class Subject : std::uint8_t {
    None = 0,          // no file: the detail line gives the meaning alone
    Log = 1,           // the log, by its name as given
    TemporaryLog = 2,  // the temporary log, by its name
    Upload = 3,        // an upload, by its name in the log and the line number of its record
};

struct LocationSubject {
    Location location;
    Subject subject;
};

constexpr auto LOCATION_SUBJECTS = std::to_array<LocationSubject>({
    {Location::TemporaryLogName, Subject::Log},
    {Location::NameLength, Subject::Log},
    {Location::LogOpen, Subject::Log},
    {Location::LogSeekEnd, Subject::Log},
    {Location::LogSeekStart, Subject::Log},
    {Location::LogRead, Subject::Log},
    {Location::LogLineRead, Subject::Log},
    {Location::TemporaryLogIdentity, Subject::TemporaryLog},
    {Location::TemporaryLogCreate, Subject::TemporaryLog},
    {Location::LineTextWrite, Subject::TemporaryLog},
    {Location::LineEndWrite, Subject::TemporaryLog},
    {Location::UploadOpen, Subject::Upload},
    {Location::UploadRead, Subject::Upload},
    {Location::UploadWrite, Subject::Upload},
    {Location::UploadStamp, Subject::Upload},
    {Location::UploadClose, Subject::Upload},
    {Location::TemporaryLogSync, Subject::TemporaryLog},
    {Location::FilesClose, Subject::Log},
    {Location::LogReplace, Subject::Log},
    {Location::LogVersionAtOpen, Subject::Log},
    {Location::LogVersionBeforeReplace, Subject::Log},
    {Location::OwnerIdentity, Subject::Log},
    {Location::LogLock, Subject::Log},
    {Location::LogWatch, Subject::Log},
    {Location::TemporaryLogCheck, Subject::TemporaryLog},
    {Location::TemporaryLogEmpty, Subject::TemporaryLog},
    {Location::TemporaryLogPermissions, Subject::TemporaryLog},
    {Location::RequestCheck, Subject::Log},
    {Location::VersionOutput, Subject::None},
    {Location::TemporaryLogLock, Subject::TemporaryLog},
    {Location::RunSetup, Subject::None},
    {Location::CommandText, Subject::None},
    // Written together, file system by file system: no one upload can be named.
    {Location::UploadsSync, Subject::None},
    {Location::DriveMap, Subject::None},
    {Location::PowersAtStart, Subject::None},
    {Location::FolderTurn, Subject::TemporaryLog},
    {Location::DryRunOutput, Subject::None},
    {Location::LeftoverKeep, Subject::TemporaryLog},
    {Location::LeftoverRead, Subject::TemporaryLog},
});

/// The subject of the location's row; None for a location without one.
constexpr Subject subjectOf(Location location) {
    for (const LocationSubject& row : LOCATION_SUBJECTS) {
        if (row.location == location) {
            return row.subject;
        }
    }
    return Subject::None;
}

}  // namespace touchlog
