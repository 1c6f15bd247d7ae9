#include "host/windows/windows_opens.h"

#include "host/windows/windows_checks.h"

namespace touchlog {
namespace {

// What DOS would let the board do to a file while touchlog has it open: read and append.
constexpr DWORD SHARE_WITH_OTHERS = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The log is shared with deleting too, which asks nothing of the board.
constexpr DWORD SHARE_LOG = SHARE_WITH_OTHERS | FILE_SHARE_DELETE;
constexpr DWORD SHARE_LOG_WITH_READERS = FILE_SHARE_READ | FILE_SHARE_DELETE;
// Windows asks every open handle's share mode before a file is renamed, the run's own too.
constexpr DWORD SHARE_RENAME_ONLY = FILE_SHARE_DELETE;
constexpr DWORD SAME_FLAGS = 0;

}  // namespace

HANDLE openLogFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, SHARE_LOG, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE shutLogToWriters(HANDLE log) {
    return ReOpenFile(log, GENERIC_READ, SHARE_LOG_WITH_READERS, SAME_FLAGS);
}

HANDLE openCopyFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, SHARE_RENAME_ONLY,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

HANDLE openCopyFileToLook(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, SHARE_RENAME_ONLY, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE openOrCreateUpload(const std::string& path, bool& made, Location location) {
    const auto openAs = [&](DWORD disposition, DWORD flags) {
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_WITH_OTHERS, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    };
    made = false;
    HANDLE handle = openAs(OPEN_EXISTING, 0);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) {
        return handle;
    }
    handle = openAs(CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
        made = handle != INVALID_HANDLE_VALUE;
        return handle;
    }
    handle = openAs(OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        raiseAccessDenied(location, Cause::LinkToNothing);  // never followed to make a file
    }
    return handle;
}

}  // namespace touchlog
