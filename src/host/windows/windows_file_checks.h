// What the Windows host looks at before it acts on a name or a file, and the failures that those
// looks raise.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "host/file_system.h"

namespace touchlog {

constexpr DWORD NOT_A_PLAIN_FILE = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

[[noreturn]] void raiseAccessDenied(Location location);

/// The name as Windows is to get it. A name that Windows would hand to a device is refused as
/// access denied before it reaches CreateFile, so no device receives a byte and nothing waits
/// for the keyboard; a name that ends in a separator means a folder and is refused as access
/// denied when the folder is there, as a path that leads nowhere when it is not.
std::string fileName(std::string_view name, Location location);

/// Refuses as access denied, before it is opened for writing, a read-only file, a folder or a
/// link, as DOS refused them, also where the system underneath would let the call through (Wine
/// run by root).
void refuseUnlessWritable(DWORD attributes, Location location);

/// The same for a name; one that does not exist is left to the open to report.
void refuseUnlessWritableFile(const std::string& path, Location location);

/// True for the information of one and the same file.
bool isSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

/// What the open handle is.
BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, Location location);

/// What the name leads to, looked at without any access and without following a link; nothing,
/// with the last error set, when the name leads nowhere.
std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path, Location location);

/// The version that the information tells.
FileVersion versionFrom(const BY_HANDLE_FILE_INFORMATION& information);

/// A program that holds the file open (as a board holds its log) makes a move over it fail as
/// access denied; asked first with an open that shares nothing, Windows says what it is, and
/// this throws it: a sharing violation.
void refuseIfHeldByAnother(const std::string& path, Location location);

}  // namespace touchlog
