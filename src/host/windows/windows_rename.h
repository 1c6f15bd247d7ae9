// How the copy takes the log's name: by its own handle, in one step.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "failure/failure.h"
#include "host/file_system.h"

namespace touchlog {

enum class RenameWay : std::uint8_t {
    // The file that has the name may be open, if every handle to it allows deleting: it loses its
    // name at once, and its handles go on reading what it held (Windows 10 from 1709 on, NTFS).
    OverOpenFile = 1,
    // The file that has the name must be closed by everyone, or the step is refused.
    OverClosedFile = 2,
    // No file may have the name: the step is refused where one does.
    WithoutReplacing = 3,
};

/// True where the volume of the open file lets a file take the name of one that is open.
bool renamesOverOpenFiles(HANDLE file);

/// Gives the open file, opened with the right to delete it, the name, in place of any file that
/// has it. False, with the last error set, when the step is refused or missing; nothing changed.
bool renameOver(HANDLE file, const std::wstring& name, RenameWay way);

/// Puts the copy under the log's name `to` while the log, open as `log`, is held and shut to
/// writers, and checks before and after that the log is as it was copied (`copied`): true once
/// done; false, with nothing changed, where the system lacks the step after all. The log stays
/// open. Throws the Failure of a refusal at the location.
bool replaceWhileHeld(HANDLE copy, HANDLE log, const FileVersion& copied, const std::wstring& to,
                      Location location);

}  // namespace touchlog
