#include "host/windows/windows_rename.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "host/windows/windows_checks.h"
#include "host/windows/windows_errors.h"
#include "host/windows/windows_opens.h"

namespace touchlog {
namespace {

// The volume's word that it can rename over and delete open files as POSIX does; MinGW's headers
// lack it.
constexpr DWORD FILE_SUPPORTS_POSIX_UNLINK_RENAME = 0x00000400;
// The class of the rename that takes flags, 22 in Windows' own list; MinGW's headers declare it
// only for a version number that no Windows has.
constexpr auto RENAME_WITH_FLAGS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A second handle of the log, closed when it goes.
struct ShutLog {
    HANDLE handle;
    ~ShutLog() { CloseHandle(handle); }
};

}  // namespace

bool renamesOverOpenFiles(HANDLE file) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_SUPPORTS_POSIX_UNLINK_RENAME) != 0;
}

bool renameOver(HANDLE file, const std::wstring& name, RenameWay way) {
    bool renamed = false;
    DWORD error = ERROR_SUCCESS;
    {
        // The request ends in the name, which runs past the one character that the type declares.
        const std::size_t nameBytes = name.size() * sizeof(wchar_t);
        std::vector<std::byte> buffer(
            std::max(sizeof(FILE_RENAME_INFO),
                     offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t)));
        FILE_RENAME_INFO* const request = new (buffer.data()) FILE_RENAME_INFO{};
        request->RootDirectory = nullptr;
        request->FileNameLength = static_cast<DWORD>(nameBytes);
        std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), name.data(), nameBytes);
        FILE_INFO_BY_HANDLE_CLASS kind = FileRenameInfo;
        if (way == RenameWay::OverOpenFile) {
            kind = RENAME_WITH_FLAGS;
            request->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        } else {
            request->ReplaceIfExists = way == RenameWay::OverClosedFile;
        }
        renamed =
            SetFileInformationByHandle(file, kind, request, static_cast<DWORD>(buffer.size()));
        error = GetLastError();
    }
    SetLastError(error);  // freeing the request must not hide why the step was refused
    return renamed;
}

bool replaceWhileHeld(HANDLE copy, HANDLE log, const FileVersion& copied, const std::wstring& to,
                      Location location) {
    const ShutLog shut{shutLogToWriters(log)};
    if (shut.handle == INVALID_HANDLE_VALUE) {
        raiseLastError(location);
    }
    refuseUnlessAsCopied(log, copied, location);
    if (!renameOver(copy, to, RenameWay::OverOpenFile)) {
        if (!lastErrorIsMissingCall()) {
            raiseLastError(location);
        }
        return false;
    }
    // Nothing can have written to the old log; should it have changed all the same, the run says
    // so, as the copy in its place lacks what came.
    refuseUnlessAsCopied(log, copied, location);
    return true;
}

}  // namespace touchlog
