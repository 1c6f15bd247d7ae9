#include "host/posix/posix_checks.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "host/posix/drive_map.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t ANY_WRITE_PERMISSION = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::string_view CURRENT_FOLDER_WORDS = "the current folder";
constexpr std::size_t USER_ENTRY_ROOM = 4096;

// A part that is a drive and nothing else, "C:": no name of DOS has a colon elsewhere.
bool isDriveName(std::string_view part) {
    return part.size() == driveName(0).size() && driveOf(part).has_value();
}

// The user's login name, or its number where the user database does not know it.
std::string userName(uid_t user) {
    passwd entry;
    passwd* found = nullptr;
    std::array<char, USER_ENTRY_ROOM> room;
    if (::getpwuid_r(user, &entry, room.data(), room.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "user " + std::to_string(user);
}

// "c:, a link of bbs, leads to / of root": what the sysop has to change, by name and owner.
[[noreturn]] void raiseUnsafeStep(const UnsafeStep& step, Location location) {
    std::string aside = step.from.empty() ? std::string(CURRENT_FOLDER_WORDS) : step.from;
    aside += step.fromLink ? ", a link of " : ", a folder of ";
    aside += userName(step.fromOwner);
    aside += step.fromLink ? ", leads to " : ", holds ";
    aside += step.into;
    aside += " of ";
    aside += userName(step.intoOwner);
    raiseFailure(failureNumberFor(faultForError(-EACCES)), location,
                 step.fromLink ? Cause::OtherUsersLink : Cause::OtherUsersFolder, aside);
}

}  // namespace

void refuse(Cause cause, Location location) {
    raiseFailure(failureNumberFor(faultForError(-EACCES)), location, cause, {});
}

[[noreturn]] void refuseAsNoPlainFile(const struct stat& status, Access access, Location location) {
    if (S_ISDIR(status.st_mode)) {
        refuse(Cause::Folder, location);
    }
    if (S_ISLNK(status.st_mode)) {
        refuse(Cause::Link, location);
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(Cause::DeviceOrPipe, location);
    }
    if (access == Access::Write && (status.st_mode & ANY_WRITE_PERMISSION) == 0) {
        refuse(Cause::ReadOnly, location);
    }
    raiseFailure(FailureNumber::InternalError, location);  // a plain file, which is not refused
}

[[noreturn]] void raiseNameError(int error, const WalkEnd& walked, Location location) {
    if (error == -ENOENT && !walked.folderExists && isDriveName(walked.last)) {
        // Without a drive map a drive is a link of the current folder, and that is what is
        // missing: the sysop is to give one or the other.
        raiseFailure(failureNumberFor(dosFault(DosError::PathNotFound)), location,
                     Cause::DriveNotServed, walked.last);
    }
    if (error == -ENOENT && !walked.folderExists) {
        raiseFault(dosFault(DosError::PathNotFound), location);
    }
    if (error == ANOTHER_FILE_MEANWHILE) {
        refuse(Cause::AnotherFileInPlace, location);
    }
    if (error == -EACCES && !walked.status) {
        refuse(Cause::FolderNotWritable, location);  // the file was to be made there
    }
    if (error == -EACCES && walked.status->st_uid != ::geteuid()) {
        refuse(Cause::OtherUsersFile, location);
    }
    raiseError(error, location);
}

void raiseWalkError(const WalkEnd& walked, Location location) {
    if (walked.unsafeStep) {
        raiseUnsafeStep(*walked.unsafeStep, location);
    }
    if (walked.error == ANOTHER_FILE_MEANWHILE) {
        refuse(Cause::AnotherFileInPlace, location);
    }
    if (walked.error == -EACCES) {
        refuse(Cause::FolderNotEntered, location);  // a look into it was refused
    }
    raiseError(walked.error, location);
}

void refuseUnlessFolderReached(const WalkEnd& walked, Location location) {
    if (walked.error != 0) {
        raiseWalkError(walked, location);
    }
    if (walked.unknownDrive) {
        raiseFailure(failureNumberFor(dosFault(DosError::InvalidDrive)), location,
                     Cause::UnknownDrive, {});
    }
    if (walked.noCurrentDrive) {
        raiseFailure(failureNumberFor(dosFault(DosError::PathNotFound)), location,
                     Cause::NoCurrentDrive, {});
    }
    if (!walked.folderExists) {
        raiseNameError(-ENOENT, walked, location);
    }
}

void refuseFolderName(const WalkEnd& walked, Location location) {
    if (!walked.namesFolder) {
        return;
    }
    const bool there =
        walked.status && (S_ISDIR(walked.status->st_mode) || S_ISLNK(walked.status->st_mode));
    if (there) {
        refuse(S_ISLNK(walked.status->st_mode) ? Cause::Link : Cause::Folder, location);
    }
    raiseFault(dosFault(DosError::PathNotFound), location);
}

FileVersion versionFrom(const struct stat& status) {
    constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
    return FileVersion{
        .identity = {.volume = static_cast<std::uint64_t>(status.st_dev),
                     .file = static_cast<std::uint64_t>(status.st_ino)},
        .size = static_cast<std::uint64_t>(status.st_size),
        .modifiedNanoseconds =
            status.st_mtim.tv_sec * NANOSECONDS_PER_SECOND + status.st_mtim.tv_nsec,
    };
}

}  // namespace touchlog
