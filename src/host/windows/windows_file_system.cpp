#include "host/windows/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "host/guarded_file_system.h"
#include "host/windows/windows_checks.h"
#include "host/windows/windows_errors.h"
#include "host/windows/windows_identity.h"
#include "host/windows/windows_io.h"
#include "host/windows/windows_names.h"
#include "host/windows/windows_opens.h"
#include "host/windows/windows_rename.h"
#include "host/windows/windows_turns.h"

namespace touchlog {
namespace {

constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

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
    // Windows tells nobody of a program that opens a file: its share modes decide who may.
    void refuseAfterWriter(Location) {}

    // The turn's mutex is named after the folder of the lock file's name, where the temporary log
    // is made: a second run on the log, or on one that shares its temporary log, waits for it.
    void takeTurn(FileHandle, std::string_view lockName, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        std::string path;
        try {
            path = fileName(lockName, location);
        } catch (const Failure&) {
            return;  // a device, or a folder's name: the steps that need the copy refuse it
        }
        turn_ = takeFolderTurn(path, bound, waiting, location);
    }

    FileHandle openForReading(std::string_view name, Location location) override {
        const std::string path = fileName(name, location);
        const HANDLE handle = openLogFile(path);
        if (handle == INVALID_HANDLE_VALUE) {
            raiseLastError(location);
        }
        const FileHandle file = adopt(handle, location);
        // A read-only log cannot be replaced, so the run would only date its uploads again and
        // again: it is refused before anything is done, and closed with the run's other files.
        refuseUnlessWritable(opened(file).information.dwFileAttributes, location);
        log_ = LogEntry{opened(file).information, path, fullPathOf(path)};
        return file;
    }

    // Windows has no superuser whose identity could be given up for the log owner's: the guard
    // that acts as the log's owner does nothing here.

    // Windows tells nobody of a writer: its share modes decide who may open the log at all, so
    // the guard that watches for writers does nothing here.

    FileVersion versionOf(FileHandle file, Location location) override {
        OpenFile& open = opened(file);
        open.seen = versionFrom(informationOf(open.handle, location));
        return open.seen;
    }

    FileVersion versionOf(std::string_view name, Location location) override {
        const std::optional<BY_HANDLE_FILE_INFORMATION> information =
            informationOf(fileName(name, location), location);
        if (!information) {
            raiseLastError(location);
        }
        return versionFrom(*information);
    }

    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        const std::optional<BY_HANDLE_FILE_INFORMATION> named =
            informationOf(fileName(name, location), location);
        return named && touchlog::isSameFile(*named, opened(file).information);
    }

    FileHandle openTemporary(std::string_view name, Location location) override {
        const std::string path = fileName(name, location);
        refuseUnlessWritableFile(path, location);
        const HANDLE handle = openCopyFile(path);
        if (handle == INVALID_HANDLE_VALUE) {
            raiseLastError(location);
        }
        return adopt(handle, location);
    }

    std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                  Location location) override {
        const std::string path = fileName(name, location);
        refuseUnlessWritableFile(path, location);
        const HANDLE handle = openCopyFileToLook(path);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                return std::nullopt;
            }
            raiseLastError(location);
        }
        return adopt(handle, location);
    }

    // The copy is held with the right to delete it: it goes when it is closed.
    void discard(FileHandle copy, std::string_view, Location location) override {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(handleOf(copy), FileDispositionInfo, &disposition,
                                        sizeof disposition)) {
            raiseLastError(location);
        }
        close(copy, location);
    }

    void lookAtTurn(FileHandle, std::string_view lockName, Location location) override {
        std::string path;
        try {
            path = fileName(lockName, location);
        } catch (const Failure&) {
            return;
        }
        turn_ = takeFolderTurn(path, std::chrono::seconds{0}, [] {}, location);
    }

    // The copy is opened sharing nothing but its renaming, so another run cannot have it open,
    // and the guard that holds it as the run's own does nothing here.

    // The copy is held with the right to delete it, which renaming asks for.
    bool keepUnder(FileHandle file, std::string_view, std::string_view keptName,
                   Location location) override {
        const std::wstring kept = wideFromAnsi(fileName(keptName, location));
        if (renameOver(handleOf(file), kept, RenameWay::WithoutReplacing)) {
            return true;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) {
            return false;
        }
        raiseLastError(location);
    }

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        // Opening it refused anything but a plain file already.
        const BY_HANDLE_FILE_INFORMATION& own = opened(file).information;
        if (touchlog::isSameFile(own, opened(log).information)) {
            raiseAccessDenied(location, Cause::TheLogItself);
        }
        if (own.nNumberOfLinks != 1) {
            raiseAccessDenied(location, Cause::HasOtherNames);
        }
    }

    void appendToLog(FileHandle log, std::span<const char> bytes, Location location) override {
        const HANDLE appending = CreateFileA(
            log_->path.c_str(), FILE_APPEND_DATA,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (appending == INVALID_HANDLE_VALUE) {
            raiseLastError(location);
        }
        const FileHandle file = adopt(appending, location);
        if (!touchlog::isSameFile(opened(file).information, opened(log).information)) {
            raiseAccessDenied(location, Cause::AnotherFileInPlace);
        }
        writeAll(*this, file, bytes, [location](std::size_t) { return location; });
        syncToMedium(file, location);
        close(file, location);
    }

    void cutShort(FileHandle file, std::uint64_t size, Location location) override {
        seek(file, size, location);
        if (!SetEndOfFile(handleOf(file))) {
            raiseLastError(location);
        }
    }

    void makeEmpty(FileHandle file, Location location) override { cutShort(file, 0, location); }

    // The new log carries the old one's attributes, as the old one would have kept them.
    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        const DWORD own = opened(file).information.dwFileAttributes & KEPT_ATTRIBUTES;
        const DWORD wanted = opened(from).information.dwFileAttributes & KEPT_ATTRIBUTES;
        if (own == wanted) {
            return;
        }
        FILE_BASIC_INFO basic{};  // times of zero are left as they are
        basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
        if (!SetFileInformationByHandle(handleOf(file), FileBasicInfo, &basic, sizeof basic)) {
            raiseLastError(location);
        }
    }

    // Windows dates a file when a write to it is closed, as DOS did; the byte is written back.
    UploadDating uploadDating() const override { return UploadDating::WriteBack; }

    std::optional<OpenedUpload> openUpload(std::string_view name, Location location) override {
        const std::string path = fileName(name, location);
        if (const std::optional<BY_HANDLE_FILE_INFORMATION> named = informationOf(path, location)) {
            if (isRunFile(*named, path, location)) {
                return std::nullopt;
            }
            refuseUnlessWritable(named->dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, location);
        }
        bool made = false;
        const HANDLE handle = openOrCreateUpload(path, made, location);
        if (handle == INVALID_HANDLE_VALUE) {
            raiseLastError(location);
        }
        const FileHandle file = adopt(handle, location);
        // The name led elsewhere when it was looked at; nothing has been written through it.
        if (isRunFile(opened(file).information, path, location, file)) {
            close(file, location);
            return std::nullopt;
        }
        opened(file).upload = true;
        return OpenedUpload{file, made};
    }

    UploadLook lookAtUpload(std::string_view name, std::span<const std::string_view> runNames,
                            Location location) override {
        const std::string path = fileName(name, location);
        const std::optional<BY_HANDLE_FILE_INFORMATION> named = informationOf(path, location);
        if (named) {
            if (isRunFile(*named, path, location) ||
                isRunName(path, named, runNames, location)) {
                return UploadLook::RunFile;
            }
            refuseUnlessWritable(named->dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, location);
            return UploadLook::Redate;
        }
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            raiseLastError(location);
        }
        if (isRunName(path, named, runNames, location)) {
            return UploadLook::RunFile;
        }
        // Windows finds names in any case.
        std::string made = path;
        std::transform(made.begin(), made.end(), made.begin(), asciiUpper);
        if (wouldMake_.contains(made)) {
            return UploadLook::Redate;
        }
        const DWORD folder = GetFileAttributesA(folderOf(path).c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            raiseFault(dosFault(DosError::PathNotFound), location);
        }
        wouldMake_.insert(std::move(made));
        return UploadLook::CreateEmpty;
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        return readFrom(handleOf(file), buffer, location);
    }

    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        return readFromAt(handleOf(file), buffer, position, location);
    }

    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        return writeToAt(handleOf(file), bytes, position, location);
    }

    void seek(FileHandle file, std::uint64_t position, Location location) override {
        seekTo(handleOf(file), position, location);
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        return seekToEndOf(handleOf(file), location);
    }

    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        return writeTo(handleOf(file), bytes, location);
    }

    void stampWithCurrentTime(FileHandle file, Location location) override {
        stampNow(handleOf(file), location);
    }

    void syncToMedium(FileHandle file, Location location) override {
        if (!FlushFileBuffers(handleOf(file))) {
            raiseLastError(location);
        }
    }

    // Each upload was flushed while its handle was still open, as it was closed; a flush that
    // failed is told here, the step of the run that stands for all of them.
    //
    // Why a flush of each upload: FlushFileBuffers is what Windows documents to put a file's
    // data and its metadata on the medium, the metadata of a newly created empty file included
    // (CreateFile, on caching), and it needs the file's own handle. Flushing the whole volume at
    // once takes a handle to the volume, which only an administrator may open for writing. NTFS
    // happens to log its metadata in order, so that the flush of the new log after its rename
    // would carry the uploads' dates along, but that is nowhere promised, and FAT keeps no log at
    // all. Keeping every upload open until this step instead would keep the board from renaming
    // or deleting one for the rest of the run. Under Wine each flush is an fsync.
    void syncUploads(Location location) override {
        if (uploadFlushError_ != ERROR_SUCCESS) {
            SetLastError(uploadFlushError_);
            raiseLastError(location);
        }
    }

    void close(FileHandle file, Location location) override {
        const auto closing =
            std::find_if(openFiles_.begin(), openFiles_.end(),
                         [&](const OpenFile& open) { return open.handle == handleOf(file); });
        if (closing != openFiles_.end() && closing->upload && !FlushFileBuffers(closing->handle) &&
            uploadFlushError_ == ERROR_SUCCESS) {
            uploadFlushError_ = GetLastError();
        }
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
        endFolderTurn(std::exchange(turn_, nullptr));
        wouldMake_.clear();
        log_.reset();
        uploadFlushError_ = ERROR_SUCCESS;  // told at the sync that the run no longer comes to
        if (lastError != ERROR_SUCCESS) {
            SetLastError(lastError);
            raiseLastError(location);
        }
    }

    // The log stays held until the copy has its name. Where the volume lets a file take the name
    // of one that is open, no program can write to the log from the last look at it until then,
    // and a look after it finds the log as it was copied. Elsewhere (Wine, FAT, Windows before 10)
    // the log has to be let go just before: a program that opens, writes and closes the log in that
    // instant writes to the old log, whose lines are lost. A program that holds the log open makes
    // the step fail, with both names left as they were.
    void replace(FileHandle replacement, std::string_view, FileHandle target,
                 std::string_view targetName, Location location) override {
        const std::string path = fileName(targetName, location);
        const std::wstring to = wideFromAnsi(path);
        const FileVersion copied = opened(target).seen;
        const bool replaced =
            renamesOverOpenFiles(handleOf(target)) &&
            replaceWhileHeld(handleOf(replacement), handleOf(target), copied, to, location);
        close(target, location);
        if (!replaced) {
            refuseUnlessAsCopied(path, copied, location);
            if (!renameOver(handleOf(replacement), to, RenameWay::OverClosedFile)) {
                raiseLastError(location);
            }
        }
        syncToMedium(replacement, location);
        close(replacement, location);
    }

  private:
    struct OpenFile {
        HANDLE handle;
        BY_HANDLE_FILE_INFORMATION information;  // as it was opened
        FileVersion seen;                        // when the run last asked for it
        bool upload = false;                     // opened by openUpload, to be flushed at its close
    };

    OpenFile& opened(FileHandle file) {
        return *std::find_if(openFiles_.begin(), openFiles_.end(),
                             [&](const OpenFile& open) { return open.handle == handleOf(file); });
    }

    // Whether the file that the path named is one that the run has open itself (other than
    // `except`): the log or its copy, which a record's work must leave alone. The log under
    // another of its names is refused instead: marked without a new date, that name's file would
    // keep its old one once the log is replaced, and no later run would date it.
    bool isRunFile(const BY_HANDLE_FILE_INFORMATION& information, const std::string& path,
                   Location location, FileHandle except = FileHandle{0}) const {
        const bool open =
            std::any_of(openFiles_.begin(), openFiles_.end(), [&](const OpenFile& each) {
                return each.handle != handleOf(except) &&
                       touchlog::isSameFile(each.information, information);
            });
        if (open && log_ && touchlog::isSameFile(log_->information, information) &&
            !equalIgnoringAsciiCase(fullPathOf(path), log_->fullPath)) {
            raiseAccessDenied(location, Cause::LogUnderAnotherName);
        }
        return open;
    }

    // Takes a freshly opened handle onto the list of open files, or closes it again when it is
    // not a plain disk file after all (a pipe, a console, a printer, a link).
    FileHandle adopt(HANDLE handle, Location location) {
        try {
            if (GetFileType(handle) != FILE_TYPE_DISK) {
                raiseAccessDenied(location, Cause::DeviceOrPipe);
            }
            const BY_HANDLE_FILE_INFORMATION information = informationOf(handle, location);
            const OpenFile open{handle, information, versionFrom(information)};
            refuseUnlessPlainAttributes(open.information.dwFileAttributes, location);
            openFiles_.push_back(open);
        } catch (...) {
            CloseHandle(handle);  // nothing was written through it
            throw;
        }
        return fileHandleOf(handle);
    }

    // The log, and its own name as a full path.
    struct LogEntry {
        BY_HANDLE_FILE_INFORMATION information;
        std::string path;
        std::string fullPath;
    };

    std::vector<OpenFile> openFiles_;  // in the order of opening
    std::optional<LogEntry> log_;      // once it is opened
    HANDLE turn_ = nullptr;            // this run's turn in the copy's folder, while it lasts
    std::set<std::string> wouldMake_;  // what a dry run's looks found missing, in capitals
    DWORD uploadFlushError_ = ERROR_SUCCESS;  // the first flush of an upload that failed
};

}  // namespace

std::unique_ptr<FileSystem> makeWindowsFileSystem() {
    return guardedFileSystem(std::make_unique<WindowsFileSystem>());
}

}  // namespace touchlog
