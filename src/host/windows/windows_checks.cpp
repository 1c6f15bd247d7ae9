#include "host/windows/windows_checks.h"

#include "host/windows/windows_errors.h"
#include "host/windows/windows_identity.h"

namespace touchlog {
namespace {

// A file keeps its volume and number while it is open, and the name was found to lead to the log
// just before, so its size and date tell whether it changed.
void refuseUnlessSame(DWORD attributes, std::uint64_t size, FILETIME modified,
                      const FileVersion& copied, Location location) {
    refuseUnlessWritable(attributes, location);
    if (size != copied.size || nanosecondsOf(modified) != copied.modifiedNanoseconds) {
        raiseFailure(FailureNumber::InternalError, location, Cause::LogChanged, {});
    }
}

}  // namespace

void raiseAccessDenied(Location location, Cause cause) {
    raiseFailure(failureNumberFor(dosFault(DosError::AccessDenied)), location, cause, {});
}

void refuseUnlessPlainAttributes(DWORD attributes, Location location) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        raiseAccessDenied(location, Cause::Folder);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        raiseAccessDenied(location, Cause::Link);
    }
}

void refuseUnlessWritable(DWORD attributes, Location location) {
    refuseUnlessPlainAttributes(attributes, location);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        raiseAccessDenied(location, Cause::ReadOnly);
    }
}

void refuseUnlessWritableFile(const std::string& path, Location location) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        refuseUnlessWritable(attributes, location);
    }
}

void refuseUnlessAsCopied(HANDLE log, const FileVersion& copied, Location location) {
    const BY_HANDLE_FILE_INFORMATION now = informationOf(log, location);
    refuseUnlessSame(now.dwFileAttributes, joined(now.nFileSizeHigh, now.nFileSizeLow),
                     now.ftLastWriteTime, copied, location);
}

void refuseUnlessAsCopied(const std::string& path, const FileVersion& copied, Location location) {
    WIN32_FILE_ATTRIBUTE_DATA now;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &now)) {
        raiseLastError(location);
    }
    refuseUnlessSame(now.dwFileAttributes, joined(now.nFileSizeHigh, now.nFileSizeLow),
                     now.ftLastWriteTime, copied, location);
}

}  // namespace touchlog
