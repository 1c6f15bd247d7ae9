// The files that the DOS host has open, in the order of opening, each with what it takes to read
// and write it at a place, to let it go and to open it again under a new name.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_names.h"
#include "host/file_system.h"

namespace touchlog {

// The byte that runs lock against each other (where SHARE is loaded) lies far beyond the end of
// any log, so the lock never stands in the way of the board's reads and writes.
constexpr std::uint32_t RUN_LOCK_OFFSET = 0x7FFFFFF0;
// A run has four files open at most (the log, its copy, an upload, and a leftover or a complete
// copy of an earlier run); a few more are room for what DOS's FILES= gives a program.
constexpr std::size_t MAX_OPEN_FILES = 8;

struct OpenDosFile {
    int id;                // the FileHandle's, which stays when the file is opened again
    std::uint16_t handle;  // DOS's
    DosPath name;          // canonical (TRUENAME)
    DosAccess access;
    DosSharing sharing;
    std::uint64_t position;     // where the run's next read or write goes
    std::uint64_t dosPosition;  // where DOS's is: a read or write at a place leaves it elsewhere
    bool locked;                // RUN_LOCK_OFFSET, to be unlocked before the close
    bool written;               // its entry in its folder may lag behind until it is closed
};

class DosOpenFiles {
  public:
    explicit DosOpenFiles(DosCalls& calls) : calls_(calls) {}

    /// Takes DOS's handle onto the list, or closes it again and refuses it: as access denied
    /// where it is a device after all, as too many files where the list is full.
    FileHandle adopt(std::uint16_t handle, const DosPath& canonical, DosAccess access,
                     DosSharing sharing, Location location);

    OpenDosFile& opened(FileHandle file);
    /// The open file of that canonical name, or null.
    const OpenDosFile* named(std::string_view canonical) const;

    std::size_t readAt(OpenDosFile& file, std::span<char> buffer, std::uint64_t position,
                       Location location);
    std::size_t writeAt(OpenDosFile& file, std::span<const char> bytes, std::uint64_t position,
                        Location location);
    /// The file's size; DOS's position is left at its end.
    std::uint64_t sizeOf(OpenDosFile& file, Location location);
    /// Locks the runs' byte of the file, where SHARE is loaded (without it, nothing, and success);
    /// DOS's answer, a lock violation where another run holds it.
    DosResult lock(OpenDosFile& file);

    /// Gives DOS's handle back, the file staying on the list; open() takes it up again under the
    /// name, at the same position.
    DosResult letGo(OpenDosFile& file);
    void openAgain(OpenDosFile& file, const DosPath& name, Location location);

    void close(FileHandle file, Location location);
    void closeAll(Location location);

  private:
    void moveTo(OpenDosFile& file, std::uint64_t position, Location location);
    void drop(const OpenDosFile& file);

    DosCalls& calls_;
    std::array<OpenDosFile, MAX_OPEN_FILES> files_{};  // in the order of opening
    std::size_t count_ = 0;
    int nextId_ = 1;
};

}  // namespace touchlog
