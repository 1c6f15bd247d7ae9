// What the Windows host refuses before it acts on a name or a file, as DOS refused it, and the
// failures that those refusals raise.
#pragma once

#include <windows.h>

#include <string>

#include "failure/failure.h"
#include "host/file_system.h"

namespace touchlog {

/// Throws access denied (75) at the location, with its cause.
[[noreturn]] void raiseAccessDenied(Location location, Cause cause = Cause::None);

/// Refuses as access denied a file whose attributes say it is no plain file: a folder, or a
/// link or other reparse point.
void refuseUnlessPlainAttributes(DWORD attributes, Location location);

/// Refuses as access denied, before it is opened for writing, a read-only file, a folder or a
/// link, as DOS refused them, also where the system underneath would let the call through (Wine
/// run by root).
void refuseUnlessWritable(DWORD attributes, Location location);

/// The same for a name; one that does not exist is left to the open to report.
void refuseUnlessWritableFile(const std::string& path, Location location);

/// Refuses the log unless it is as the run copied it: a program that wrote to it since must have
/// it as it left it (the log changed), and one that made it read-only meant it to stay (access
/// denied). The first looks at the open log, the second at its name, opening nothing.
void refuseUnlessAsCopied(HANDLE log, const FileVersion& copied, Location location);
void refuseUnlessAsCopied(const std::string& path, const FileVersion& copied, Location location);

}  // namespace touchlog
