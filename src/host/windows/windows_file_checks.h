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

[[noreturn]] void raiseAccessDenied(Location location, Cause cause = Cause::None);

/// The folder part of a name, as the system would open it: "C:\" of "C:\X", "C:" of "C:X", "."
/// of "X". Throws std::bad_alloc.
std::string folderOf(const std::string& name);

/// Refuses as access denied a file whose attributes say it is no plain file: a folder, or a
/// link or other reparse point.
void refuseUnlessPlainAttributes(DWORD attributes, Location location);

/// The name, given in the ANSI code page as names are, in the UTF-16 of Windows' own calls.
std::wstring wideFromAnsi(std::string_view name);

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

/// Refuses the log unless it is as the run copied it: a program that wrote to it since must have
/// it as it left it (a sharing violation), and one that made it read-only meant it to stay
/// (access denied). The first looks at the open log, the second at its name, opening nothing.
void refuseUnlessAsCopied(HANDLE log, const FileVersion& copied, Location location);
void refuseUnlessAsCopied(const std::string& path, const FileVersion& copied, Location location);

}  // namespace touchlog
