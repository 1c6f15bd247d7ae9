// Which file a handle or a name is, and in what state: the volume and the file's number, its size
// and its date, as the Windows host tells them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "host/file_system.h"

namespace touchlog {

/// True for the information of one and the same file.
bool isSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

/// What the open handle is.
BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, Location location);

/// What the name leads to, looked at without any access and without following a link; nothing,
/// with the last error set, when the name leads nowhere (no such file or folder). A name that
/// cannot be looked at otherwise is refused with its failure.
std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path, Location location);

/// Whether the upload's path, which `named` is the information of where it leads anywhere, is one
/// of the run's names, under which a run would have its file open before it reached the record:
/// the same file, or where neither is there yet, the same full name in any case.
bool isRunName(const std::string& path, const std::optional<BY_HANDLE_FILE_INFORMATION>& named,
               std::span<const std::string_view> runNames, Location location);

/// The version that the information tells.
FileVersion versionFrom(const BY_HANDLE_FILE_INFORMATION& information);

/// A size or an index that Windows gives in two halves.
std::uint64_t joined(DWORD high, DWORD low);

/// A date of Windows in the nanoseconds from 1970 of a FileVersion.
std::int64_t nanosecondsOf(FILETIME time);

}  // namespace touchlog
