#include "host/windows/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failure/memory_check.h"
#include "host/windows/windows_errors.h"
#include "host/windows/windows_file_checks.h"

namespace touchlog {
namespace {

// What DOS would let the board do to the log while touchlog reads it: read and append.
constexpr DWORD SHARE_WITH_OTHERS = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The temporary log is nobody else's to read or write; only this run may rename it, which
// Windows asks of every open handle's share mode.
constexpr DWORD SHARE_RENAME_ONLY = FILE_SHARE_DELETE;
constexpr DWORD LARGEST_WRITE = 1u << 30;
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The byte that runs lock against each other lies far beyond the end of any log, so the lock
// never stands in the way of the board's reads and writes.
constexpr DWORD RUN_LOCK_OFFSET_HIGH = 0x40000000;

// Kernel handles carry 32 significant bits even in 64-bit Windows, which keeps them apart from one
// another when they are truncated and sign-extended back.
HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.id));
}

FileHandle fileHandleOf(HANDLE handle) {
    return FileHandle{static_cast<int>(reinterpret_cast<std::intptr_t>(handle))};
}

class WindowsFileSystem final : public FileSystem {
  public:
    FileHandle openForReading(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::string path = fileName(name, location);
            const HANDLE handle =
                CreateFileA(path.c_str(), GENERIC_READ, SHARE_WITH_OTHERS, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                raiseLastError(location);
            }
            const FileHandle file = adopt(handle, location);
            // A read-only log cannot be replaced, so the run would only date its uploads again and
            // again: it is refused before anything is done.
            if ((opened(file).information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                close(file, location);
                raiseAccessDenied(location);
            }
            return file;
        });
    }

    // Windows has no superuser whose identity could be given up for the log owner's.
    void actAsOwnerOf(FileHandle, Location) override {}

    void lockAgainstOtherRuns(FileHandle file, Location location) override {
        OVERLAPPED where{};
        where.OffsetHigh = RUN_LOCK_OFFSET_HIGH;
        if (!LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                        0, &where)) {
            raiseLastError(location);
        }
    }

    // Windows tells nobody of a writer: its share modes decide who may open the log at all.
    void watchForWriters(FileHandle, Location) override {}

    FileVersion versionOf(FileHandle file, Location location) override {
        return versionFrom(informationOf(handleOf(file), location));
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::optional<BY_HANDLE_FILE_INFORMATION> information =
                informationOf(fileName(name, location), location);
            if (!information) {
                raiseLastError(location);
            }
            return versionFrom(*information);
        });
    }

    bool exists(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            return GetFileAttributesA(std::string(name).c_str()) != INVALID_FILE_ATTRIBUTES;
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::optional<BY_HANDLE_FILE_INFORMATION> named =
                informationOf(fileName(name, location), location);
            return named && touchlog::isSameFile(*named, opened(file).information);
        });
    }

    FileHandle openTemporary(std::string_view name, FileHandle, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::string path = fileName(name, location);
            refuseUnlessWritableFile(path, location);
            const HANDLE handle = CreateFileA(
                path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, SHARE_RENAME_ONLY, nullptr,
                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                raiseLastError(location);
            }
            return adopt(handle, location);
        });
    }

    // The copy is opened sharing nothing but its renaming, so another run cannot have it open.
    void holdAsOwnCopy(FileHandle, Location) override {}

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle like, Location location) override {
        // Opening it refused anything but a plain file already.
        const BY_HANDLE_FILE_INFORMATION& own = opened(file).information;
        if (own.nNumberOfLinks != 1 || touchlog::isSameFile(own, opened(like).information)) {
            raiseAccessDenied(location);
        }
    }

    void empty(FileHandle file, Location location) override {
        seek(file, 0, location);
        if (!SetEndOfFile(handleOf(file))) {
            raiseLastError(location);
        }
    }

    // The new log carries the old one's attributes, as the old one would have kept them.
    void matchPermissions(FileHandle file, FileHandle like, Location location) override {
        const DWORD own = opened(file).information.dwFileAttributes & KEPT_ATTRIBUTES;
        const DWORD wanted = opened(like).information.dwFileAttributes & KEPT_ATTRIBUTES;
        if (own == wanted) {
            return;
        }
        FILE_BASIC_INFO basic{};  // times of zero are left as they are
        basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
        if (!SetFileInformationByHandle(handleOf(file), FileBasicInfo, &basic, sizeof basic)) {
            raiseLastError(location);
        }
    }

    std::optional<FileHandle> openUpload(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&]() -> std::optional<FileHandle> {
            const std::string path = fileName(name, location);
            if (const std::optional<BY_HANDLE_FILE_INFORMATION> named =
                    informationOf(path, location)) {
                if (isRunFile(*named)) {
                    return std::nullopt;
                }
                refuseUnlessWritable(named->dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT,
                                     location);
            }
            const HANDLE handle = openOrCreate(path, location);
            if (handle == INVALID_HANDLE_VALUE) {
                raiseLastError(location);
            }
            const FileHandle file = adopt(handle, location);
            // The name led elsewhere when it was looked at; nothing has been written through it.
            if (isRunFile(opened(file).information, file)) {
                close(file, location);
                return std::nullopt;
            }
            return file;
        });
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        DWORD received = 0;
        if (!ReadFile(handleOf(file), buffer.data(), static_cast<DWORD>(buffer.size()), &received,
                      nullptr)) {
            raiseLastError(location);
        }
        return received;
    }

    void seek(FileHandle file, std::uint64_t position, Location location) override {
        LARGE_INTEGER distance;
        distance.QuadPart = static_cast<LONGLONG>(position);
        if (!SetFilePointerEx(handleOf(file), distance, nullptr, FILE_BEGIN)) {
            raiseLastError(location);
        }
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        LARGE_INTEGER end;
        if (!SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, &end, FILE_END)) {
            raiseLastError(location);
        }
        return static_cast<std::uint64_t>(end.QuadPart);
    }

    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            const DWORD asked =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - taken, LARGEST_WRITE));
            DWORD written = 0;
            if (!WriteFile(handleOf(file), bytes.data() + taken, asked, &written, nullptr)) {
                raiseLastError(location);
            }
            if (written == 0) {
                break;
            }
            taken += written;
        }
        return taken;
    }

    void stampWithCurrentTime(FileHandle file, Location location) override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        if (!SetFileTime(handleOf(file), nullptr, nullptr, &now)) {
            raiseLastError(location);
        }
    }

    void syncToMedium(FileHandle file, Location location) override {
        if (!FlushFileBuffers(handleOf(file))) {
            raiseLastError(location);
        }
    }

    void close(FileHandle file, Location location) override {
        std::erase_if(openFiles_,
                      [&](const OpenFile& open) { return open.handle == handleOf(file); });
        if (!CloseHandle(handleOf(file))) {
            raiseLastError(location);
        }
    }

    void closeAll(Location location) override {
        DWORD lastError = ERROR_SUCCESS;
        for (const OpenFile& open : openFiles_) {
            if (!CloseHandle(open.handle)) {
                lastError = GetLastError();
            }
        }
        openFiles_.clear();
        if (lastError != ERROR_SUCCESS) {
            SetLastError(lastError);
            raiseLastError(location);
        }
    }

    // Windows cannot put a file in the place of one that is open, so the log is let go just
    // before; the copy stays open all the while, and another run that gets the log in between
    // fails on the copy. A board that holds the log open makes the move fail.
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        withMemoryCheck(location, [&] {
            const std::string from = fileName(replacementName, location);
            const std::string to = fileName(targetName, location);
            refuseUnlessWritable(opened(target).information.dwFileAttributes, location);
            close(target, location);
            refuseIfHeldByAnother(to, location);
            if (!MoveFileExA(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                raiseLastError(location);
            }
            close(replacement, location);
        });
    }

  private:
    struct OpenFile {
        HANDLE handle;
        BY_HANDLE_FILE_INFORMATION information;  // as it was opened
    };

    const OpenFile& opened(FileHandle file) const {
        return *std::find_if(openFiles_.begin(), openFiles_.end(),
                             [&](const OpenFile& open) { return open.handle == handleOf(file); });
    }

    // Whether the file is one that the run has open itself (other than `except`).
    bool isRunFile(const BY_HANDLE_FILE_INFORMATION& information,
                   FileHandle except = FileHandle{0}) const {
        return std::any_of(openFiles_.begin(), openFiles_.end(), [&](const OpenFile& open) {
            return open.handle != handleOf(except) &&
                   touchlog::isSameFile(open.information, information);
        });
    }

    // An existing file as it is; a missing one created, never through a link and never over a
    // file that appeared meanwhile. INVALID_HANDLE_VALUE, with the last error set, when neither.
    static HANDLE openOrCreate(const std::string& path, Location location) {
        const auto openAs = [&](DWORD disposition, DWORD flags) {
            return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_WITH_OTHERS,
                               nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        };
        HANDLE handle = openAs(OPEN_EXISTING, 0);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) {
            return handle;
        }
        handle = openAs(CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
        handle = openAs(OPEN_EXISTING, 0);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            raiseAccessDenied(location);  // a link to nothing, which is never followed to create
        }
        return handle;
    }

    // Takes a freshly opened handle onto the list of open files, or closes it again when it is
    // not a plain disk file after all (a pipe, a console, a printer, a link).
    FileHandle adopt(HANDLE handle, Location location) {
        try {
            if (GetFileType(handle) != FILE_TYPE_DISK) {
                raiseAccessDenied(location);
            }
            const OpenFile open{handle, informationOf(handle, location)};
            if ((open.information.dwFileAttributes & NOT_A_PLAIN_FILE) != 0) {
                raiseAccessDenied(location);
            }
            openFiles_.push_back(open);
        } catch (...) {
            CloseHandle(handle);  // nothing was written through it
            throw;
        }
        return fileHandleOf(handle);
    }

    std::vector<OpenFile> openFiles_;  // in the order of opening
};

}  // namespace

std::unique_ptr<FileSystem> makeWindowsFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

}  // namespace touchlog
