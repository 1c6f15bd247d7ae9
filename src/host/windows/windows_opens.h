// How each of the run's files is opened on Windows: what the run may do with it, and what the
// open leaves to other programs, the board first of all. Each returns INVALID_HANDLE_VALUE, with
// the last error set, where the system refuses.
#pragma once

#include <windows.h>

#include <string>

#include "failure/failure.h"

namespace touchlog {

/// The log, for reading; the board may go on reading and appending to it, and where the volume
/// allows, the copy may take its name while it is open.
HANDLE openLogFile(const std::string& path);

/// The open log once more, for as long as the copy takes its name: the board may read it then, but
/// not write it. A program that has it open for writing makes this fail as a sharing violation.
HANDLE shutLogToWriters(HANDLE log);

/// The temporary log, as it is or made anew, for reading and writing and its renaming; nobody else
/// may read or write it, so a copy that another run has open is refused as a sharing violation.
HANDLE openCopyFile(const std::string& path);

/// A leftover temporary log, for reading only, shared as openCopyFile shares the copy: a copy that
/// another program has open is refused as a sharing violation.
HANDLE openCopyFileToLook(const std::string& path);

/// An upload, for reading and writing, shared as the log is: an existing file as it is, a missing
/// one created, never through a link and never over a file that appeared meanwhile. A link to
/// nothing is refused as access denied. `made` says whether the file was created.
HANDLE openOrCreateUpload(const std::string& path, bool& made, Location location);

}  // namespace touchlog
