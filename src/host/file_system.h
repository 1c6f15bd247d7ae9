// The file system as the rest of the program sees it. Every call into the operating system's files
// goes through here; each platform has its own implementation, and the tests have a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "driver/failure.h"

namespace touchlog {

/// An open file, as handed out by a FileSystem.
struct FileHandle {
    int id;
    friend bool operator==(FileHandle, FileHandle) = default;
};

/// What tells one state of a file from another: its size and the time of its last change.
struct FileVersion {
    std::uint64_t size;
    std::int64_t modifiedNanoseconds;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

/// Names are byte strings in DOS form (backslashes, any case); an implementation finds the file
/// they mean on its host. Every method that talks to the operating system takes the location of
/// the step that calls it and, when the system refuses, throws the Failure that the refusal stands
/// for at that location. Running out of memory for a name or a handle throws failure 14 there.
///
/// The implementation keeps the list of files that are open, in the order in which they were
/// opened; a file is on it from a successful open or create until it is closed.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    /// Opens an existing file for reading only. Never creates one. A name that is not a plain
    /// disk file (a folder, a device, a pipe) is refused as access denied, without waiting.
    virtual FileHandle openForReading(std::string_view name, Location location) = 0;

    /// Opens an existing file for reading and writing, or returns nothing when no file of that
    /// name exists in a folder that does. A read-only file or one that is not a plain disk file is
    /// refused as access denied.
    virtual std::optional<FileHandle> openForUpdate(std::string_view name, Location location) = 0;

    /// Creates an empty file with normal attributes, emptying an existing one, and opens it for
    /// writing (and reading). An existing read-only file, or a name that is not a plain disk file,
    /// is refused as access denied and left as it is.
    virtual FileHandle create(std::string_view name, Location location) = 0;

    /// True when the name refers to the very file that is open as `file` (the same name, or
    /// another way to the same file). A name that refers to nothing is not the same file.
    virtual bool isSameFile(FileHandle file, std::string_view name, Location location) = 0;

    /// The named file's version: it changes whenever the file is written.
    virtual FileVersion versionOf(std::string_view name, Location location) = 0;

    /// Reads up to `buffer.size()` bytes from the current position and returns how many came;
    /// fewer, or none, only at the end of the file, which is no error.
    virtual std::size_t read(FileHandle file, std::span<char> buffer, Location location) = 0;

    /// Moves the position to `position` bytes from the start of the file.
    virtual void seek(FileHandle file, std::uint64_t position, Location location) = 0;

    /// Moves the position to the end of the file and returns the file's size in bytes.
    virtual std::uint64_t seekToEnd(FileHandle file, Location location) = 0;

    /// Writes the bytes at the current position and returns how many the file took. A full
    /// medium, a quota or a size limit may take fewer than given, possibly none.
    virtual std::size_t write(FileHandle file, std::span<const char> bytes, Location location) = 0;

    /// Gives the file the current date and time as its date of last change, without writing.
    virtual void stampWithCurrentTime(FileHandle file, Location location) = 0;

    /// Returns once every byte written to the file is on the medium itself.
    virtual void syncToMedium(FileHandle file, Location location) = 0;

    /// Closes the file. It leaves the list of open files whether or not the close succeeds.
    virtual void close(FileHandle file, Location location) = 0;

    /// Closes every open file, in the order in which they were opened, and empties the list. When
    /// any close was refused, throws the Failure of the last refusal after all of them are closed.
    virtual void closeAll(Location location) = 0;

    /// Puts the file named `replacement` in the place of the existing file named `target` in one
    /// step that either happens whole or not at all, keeping `target`'s permissions (and its
    /// owner, where the host lets this run give files away), and returns
    /// once the change is on the medium. A read-only target is refused as access denied, and both
    /// files are then left as they are.
    virtual void replace(std::string_view replacement, std::string_view target,
                         Location location) = 0;
};

}  // namespace touchlog

namespace touchlog {

/// Writes all of the bytes, or throws failure 61 (disk full) when the file takes fewer.
inline void writeExactly(FileSystem& files, FileHandle file, std::span<const char> bytes,
                         Location location) {
    if (files.write(file, bytes, location) != bytes.size()) {
        raiseFailure(FailureNumber::DiskFull, location);
    }
}

}  // namespace touchlog
