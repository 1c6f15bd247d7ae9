#include "host/windows/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/memory_check.h"
#include "host/windows/device_names.h"
#include "host/windows/windows_errors.h"

namespace touchlog {
namespace {

// What DOS would let the board do to the log while touchlog reads it: read and append.
constexpr DWORD SHARE_WITH_OTHERS = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD NO_ACCESS = 0;
constexpr DWORD LARGEST_WRITE = 1u << 30;

[[noreturn]] void raiseAccessDenied(Location location) {
    raiseFault(dosFault(DosError::AccessDenied), location);
}

// A name that Windows would hand to a device never reaches CreateFile, so no device receives a
// byte and nothing waits for the keyboard.
std::string fileName(std::string_view name, Location location) {
    if (isDeviceName(name)) {
        raiseAccessDenied(location);
    }
    return std::string(name);
}

// A read-only file or a folder is refused for writing before it is opened, as DOS refused it,
// also where the system underneath would let the call through (Wine run by root).
void refuseUnlessWritable(DWORD attributes, Location location) {
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        raiseAccessDenied(location);
    }
}

// The same for a name; one that does not exist is left to the open to report.
void refuseUnlessWritableFile(const std::string& path, Location location) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        refuseUnlessWritable(attributes, location);
    }
}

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
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                raiseLastError(location);
            }
            return adopt(handle, location);
        });
    }

    std::optional<FileHandle> openForUpdate(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&]() -> std::optional<FileHandle> {
            const std::string path = fileName(name, location);
            refuseUnlessWritableFile(path, location);
            const HANDLE handle =
                CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_WITH_OTHERS, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                    return std::nullopt;
                }
                raiseLastError(location);
            }
            return adopt(handle, location);
        });
    }

    FileHandle create(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::string path = fileName(name, location);
            refuseUnlessWritableFile(path, location);
            const HANDLE handle =
                CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_WITH_OTHERS, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                raiseLastError(location);
            }
            return adopt(handle, location);
        });
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::string path = fileName(name, location);
            const HANDLE named = CreateFileA(
                path.c_str(), NO_ACCESS, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (named == INVALID_HANDLE_VALUE) {
                return false;
            }
            BY_HANDLE_FILE_INFORMATION a;
            BY_HANDLE_FILE_INFORMATION b;
            const bool known = GetFileInformationByHandle(named, &a) &&
                               GetFileInformationByHandle(handleOf(file), &b);
            const DWORD error = GetLastError();
            CloseHandle(named);  // opened without any access, only to be compared
            if (!known) {
                SetLastError(error);
                raiseLastError(location);
            }
            return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                   a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
        });
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        return withMemoryCheck(location, [&] {
            const std::string path = fileName(name, location);
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
                raiseLastError(location);
            }
            return FileVersion{
                .size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                .modifiedNanoseconds =
                    static_cast<std::int64_t>(
                        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime) *
                    100,
            };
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
        openFiles_.erase(std::remove(openFiles_.begin(), openFiles_.end(), handleOf(file)),
                         openFiles_.end());
        if (!CloseHandle(handleOf(file))) {
            raiseLastError(location);
        }
    }

    void closeAll(Location location) override {
        DWORD lastError = ERROR_SUCCESS;
        for (const HANDLE handle : openFiles_) {
            if (!CloseHandle(handle)) {
                lastError = GetLastError();
            }
        }
        openFiles_.clear();
        if (lastError != ERROR_SUCCESS) {
            SetLastError(lastError);
            raiseLastError(location);
        }
    }

    void replace(std::string_view replacement, std::string_view target,
                 Location location) override {
        withMemoryCheck(location, [&] {
            const std::string from = fileName(replacement, location);
            const std::string to = fileName(target, location);
            const DWORD attributes = GetFileAttributesA(to.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                raiseLastError(location);
            }
            refuseUnlessWritable(attributes, location);
            // The new log carries the old one's attributes, as the old one would have kept them.
            if (!SetFileAttributesA(from.c_str(), attributes)) {
                raiseLastError(location);
            }
            if (!MoveFileExA(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                raiseLastError(location);
            }
        });
    }

  private:
    // Takes a freshly opened handle onto the list of open files, or closes it again when it is
    // not a disk file after all (a pipe, a console, a printer).
    FileHandle adopt(HANDLE handle, Location location) {
        try {
            if (GetFileType(handle) != FILE_TYPE_DISK) {
                raiseAccessDenied(location);
            }
            openFiles_.push_back(handle);
        } catch (...) {
            CloseHandle(handle);  // nothing was written through it
            throw;
        }
        return fileHandleOf(handle);
    }

    std::vector<HANDLE> openFiles_;  // in the order of opening
};

}  // namespace

std::unique_ptr<FileSystem> makeWindowsFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

}  // namespace touchlog
