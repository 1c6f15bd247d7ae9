// The file system as the rest of the program sees it. Every call into the operating system's files
// goes through here; each host has its own implementation, and the tests have a fake.
//
// The methods fall in two kinds. The file operations (opening the log, its copy and the uploads,
// reading, writing, the replacement) are what every host must have. The guards (taking turns
// with other runs, acting as the log's owner, locks, watching for writers, holding the copy,
// permissions, syncing the uploads) are what only some hosts can give: each has a documented
// default that does nothing, so that a host that cannot give one says so by leaving it out
// rather than by faking it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "failure/failure.h"

namespace touchlog {

/// What a run would do with an upload, as a look at its name tells.
enum class UploadLook : std::uint8_t {
    Redate = 1,       // an existing file, to be re-dated
    CreateEmpty = 2,  // a missing file, to be made
    RunFile = 3,      // the log or its copy, left alone
};

/// How a host puts the complete copy in the log's place.
enum class ReplaceWay : std::uint8_t {
    OneStep = 1,  // replace(): the copy takes the log's name in one step
    ByNames = 2,  // a rename cannot take a name that a file has (DOS): the copy gets a name of its
                  // own, then the log is removed and the copy renamed (log/replacement_by_names.h)
};

/// How a host gives an upload the date of the run, which redateFile follows.
enum class UploadDating : std::uint8_t {
    WriteBack = 1,  // its first byte read and written back at its place: DOS dates a file when a
                    // write to it is closed; an empty one is stamped
    Stamp = 2,      // the date set on the open file itself, no byte read or written: no data
                    // written to the medium, and no permission bit taken away as a write does
};

/// An open file, as handed out by a FileSystem.
struct FileHandle {
    int id;
};

/// An upload as openUpload opened it: made empty just now, or one that was there.
struct OpenedUpload {
    FileHandle file;
    bool made;
};

/// Which file it is, in the host's own terms: the volume it lies on and the file on that volume
/// (a device and an inode, a volume's serial number and a file index, or whatever the host makes
/// of a name where it has no numbers). Two files never share an identity while both exist.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t file;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Which file it is and what state it is in: two files never share a version, and a file's
/// version changes whenever the file is written.
struct FileVersion {
    FileIdentity identity;
    std::uint64_t size;
    std::int64_t modifiedNanoseconds;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

/// Names are byte strings in DOS form (backslashes, any case); an implementation finds the file
/// they mean on its host. A name that ends in a separator names a folder. Every method that talks
/// to the operating system takes the location of the step that calls it and, when the system
/// refuses, throws the Failure that the refusal stands for at that location. Running out of
/// memory for a name or a handle throws failure 14 there.
///
/// The implementation keeps the list of files that are open, in the order in which they were
/// opened; a file is on it from a successful open until it is closed.
///
/// Where the host can tell that another program opened the watched log for writing (see
/// watchForWriters), or opened the run's own copy (see holdAsOwnCopy), that is recorded like a
/// device fault: the next call, whatever it is, fails as a sharing violation, and the other
/// program is let go on. Only close and closeAll are exempt, so that the end of a run can always
/// close what is open. (guardedFileSystem in host/guarded_file_system.h makes both rules hold for
/// every method at once.)
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // --- The file operations: every host has them.

    /// Opens an existing file for reading only, to be replaced once the run is done with it.
    /// Never creates one. A read-only file is refused as access denied, and so are a name whose
    /// last part is a link and anything that is not a plain disk file (a folder, a device, a
    /// pipe), without waiting.
    virtual FileHandle openForReading(std::string_view name, Location location) = 0;

    /// Opens a file for reading and writing, never through a link and without emptying it:
    /// an existing plain file as it is, or else a new one that, where the host has permission
    /// bits, only its owner may read and write (matchPermissions gives it the log's once it is
    /// complete). A link, a read-only file, a folder, a device or a pipe is refused as access
    /// denied and left as it is.
    virtual FileHandle openTemporary(std::string_view name, Location location) = 0;

    /// For a dry run: opens the temporary log's name for reading only, where a file is there, and
    /// refuses it as openTemporary would refuse it (a link, a read-only file, a folder, a device,
    /// a pipe, a folder on the way that is missing); nothing where no file is there, and nothing
    /// is made.
    virtual std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                          Location location) = 0;

    /// Removes the run's own copy, open as `copy` under `name`, and closes it: a copy that holds
    /// nothing new is not put in the log's place. Never another file: a host that removes by
    /// name refuses a name that no longer leads to the copy.
    virtual void discard(FileHandle copy, std::string_view name, Location location) = 0;

    /// How this host dates an upload that openUpload has opened. Asks the system nothing, and so
    /// fails in no way.
    virtual UploadDating uploadDating() const = 0;

    /// Opens an existing file to be dated as uploadDating says: for reading and writing where its
    /// byte is written back; where it is stamped, for stampWithCurrentTime, versionOf and close
    /// alone, so that the host may open it without opening it for reading or writing. When no
    /// file of that name exists in a folder that does, creates it empty with normal attributes,
    /// never through a link, and never emptying a file that appears in the meantime (that one is
    /// opened as it is), and says which it did. Returns nothing, and opens nothing, when the name
    /// refers to a file that the run has open itself. A read-only file, a link to nothing, a
    /// folder or anything else that is not a plain disk file is refused as access denied, and so
    /// is one that a write would be refused on, stamped or not; a folder's name that leads
    /// nowhere, as path not found.
    virtual std::optional<OpenedUpload> openUpload(std::string_view name, Location location) = 0;

    /// What openUpload would do with the name in a run whose own files will by then be under
    /// `runNames` (its temporary log; the log's name, where a complete copy would take it), found
    /// and refused as openUpload finds and refuses it, without opening anything for writing and
    /// without making anything: a dry run's look. Each of those names counts as a file of the
    /// run's own whether or not it is there yet, since the run would have it open by then; an
    /// empty one stands for none. A name that an earlier look found missing counts as made by
    /// then. Throws the Failure that openUpload would throw where the look can tell.
    virtual UploadLook lookAtUpload(std::string_view name,
                                    std::span<const std::string_view> runNames,
                                    Location location) = 0;

    /// The version of the open file.
    virtual FileVersion versionOf(FileHandle file, Location location) = 0;

    /// The version of whatever the name refers to now; a link counts as a file of its own.
    virtual FileVersion versionOf(std::string_view name, Location location) = 0;

    /// True when the name refers to the very file that is open as `file` (the same name, or
    /// another way to the same file, as the host's identity of files tells). A name that refers
    /// to nothing is not the same file; one that cannot be looked at is refused.
    virtual bool isSameFile(FileHandle file, std::string_view name, Location location) = 0;

    /// Refuses as access denied an open file that is not a plain file of its own: one that has
    /// other names as well, where the host has such names, or that is the `log` itself. It stays
    /// open for the end of the run.
    virtual void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) = 0;

    /// Gives the open file `file`, the entry `name`, the name `keptName` instead (in any folder of
    /// the same drive), where nothing has that name yet; false, and nothing changed, where
    /// something has. The entry must still be the open file, or the step fails (cause: another
    /// file put in its place). The file stays open, at the same position.
    virtual bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                           Location location) = 0;

    /// Reads up to `buffer.size()` bytes from the current position and returns how many came;
    /// fewer, or none, only at the end of the file, which is no error.
    virtual std::size_t read(FileHandle file, std::span<char> buffer, Location location) = 0;

    /// Reads up to `buffer.size()` bytes at `position` bytes from the start, in one request that
    /// leaves the file's position alone, and returns how many came; fewer, or none, only at the
    /// end of the file.
    virtual std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                               Location location) = 0;

    /// Makes one request to write the bytes at the current position and returns how many the
    /// file took: fewer than given when the medium, a quota or a size limit filled up during the
    /// request, or when the system took only part for reasons of its own; none when it was full
    /// already. The rest is the caller's to ask for again (writeAll), so that a refusal of the
    /// rest is thrown at the location of the bytes it refused.
    virtual std::size_t write(FileHandle file, std::span<const char> bytes, Location location) = 0;

    /// Makes one request to write the bytes at `position`, leaving the file's position alone, and
    /// returns how many the file took, as write does.
    virtual std::size_t writeAt(FileHandle file, std::span<const char> bytes,
                                std::uint64_t position, Location location) = 0;

    /// Moves the position to `position` bytes from the start of the file.
    virtual void seek(FileHandle file, std::uint64_t position, Location location) = 0;

    /// Moves the position to the end of the file and returns the file's size in bytes.
    virtual std::uint64_t seekToEnd(FileHandle file, Location location) = 0;

    /// Appends the bytes to the open log's file by its name, which must still lead to it, as the
    /// log's writers append, and returns once they are on the medium; the log stays open as it
    /// was. Where the host watches the log for writers, the run's own append is none.
    virtual void appendToLog(FileHandle log, std::span<const char> bytes, Location location) = 0;

    /// Cuts the open file back to its first `size` bytes, which it has. Where the position is
    /// then is the host's: a caller that goes on writing seeks first.
    virtual void cutShort(FileHandle file, std::uint64_t size, Location location) = 0;

    /// Empties the open file and, where the host has permission bits, leaves it to its owner
    /// alone: a leftover copy may have been given the log's permissions. Where the position is
    /// then is the host's: a caller that goes on writing seeks first.
    virtual void makeEmpty(FileHandle file, Location location) = 0;

    /// Gives the file the current date and time as its date of last change, never changing a
    /// byte of it.
    virtual void stampWithCurrentTime(FileHandle file, Location location) = 0;

    /// Returns once every byte written to the file is on the medium itself.
    virtual void syncToMedium(FileHandle file, Location location) = 0;

    /// Closes the file. It leaves the list of open files whether or not the close succeeds.
    virtual void close(FileHandle file, Location location) = 0;

    /// Closes every open file, in the order in which they were opened, and empties the list; ends
    /// what the run held or noted besides (its turn, its watch, the uploads to sync, what a dry
    /// run found missing), so that a run that follows starts afresh. When any close was refused,
    /// throws the Failure of the last refusal after all of them are closed.
    virtual void closeAll(Location location) = 0;

    /// Puts the open file `replacement`, whose name is `replacementName`, in the place of the open
    /// file `target` under `targetName`, in one step that happens whole or not at all, and returns
    /// once the change is on the medium; both files are closed then (after a failure, what is
    /// still open stays on the list of open files). The target is held until the last moment that
    /// the host allows, so that a program that opens it for writing in the meantime fails the
    /// call as a sharing violation, with both names left as they were. A read-only target is
    /// refused as access denied, with both left as they are.
    virtual void replace(FileHandle replacement, std::string_view replacementName,
                         FileHandle target, std::string_view targetName, Location location) = 0;

    // --- The way of replacing: in one step unless the host says otherwise.

    /// How this host puts the copy in the log's place. By default in one step, through replace().
    virtual ReplaceWay replaceWay() const { return ReplaceWay::OneStep; }

    /// Removes the file of that name, for the way by names: a missing file is refused as not
    /// found, a read-only one as access denied. By default refused as an invalid function: a host
    /// whose way is one step never removes a file.
    virtual void remove(std::string_view /*name*/, Location location) {
        raiseFault(dosFault(DosError::InvalidFunction), location);
    }

    // --- The guards: each does nothing unless the host can give it.

    /// Waits for this run's turn among touchlog's runs on the open log and on every log that shares
    /// its temporary log, and holds it until the run ends (closeAll), so that they are handled one
    /// after the other: the turn is also what keeps a second run off the log. `lockName` names
    /// the turn, beside the temporary log. Only those who may write the log can take the turn, or
    /// hold a run back: where the host keeps it in a file of that name, the file is made with
    /// the log's owner and group and no permission for anyone who may not write the log, is
    /// refused where it belongs to another user, and is removed at the end while its name still
    /// leads to it; one that a killed run left is taken over. Where another run holds the turn,
    /// calls `waiting` once and waits for at most `bound`, then refuses as a lock violation
    /// (cause: another run). A folder that cannot be reached is left to the steps that need it,
    /// which fail there. By default nothing: a host without other runs to wait for.
    virtual void takeTurn(FileHandle /*log*/, std::string_view /*lockName*/,
                          std::chrono::seconds /*bound*/, const std::function<void()>& /*waiting*/,
                          Location /*location*/) {}

    /// For a dry run: refuses at once, as takeTurn refuses once its bound has passed, where another
    /// run holds the turn on the open log, and otherwise holds it against runs until closeAll, as
    /// long as the dry run looks; where the host keeps the turn in a file, one that is missing is not made, and
    /// one that is there is not removed. By default nothing.
    virtual void lookAtTurn(FileHandle /*log*/, std::string_view /*lockName*/,
                            Location /*location*/) {}

    /// Makes sure that the file that replaces this one can be given its owner, group and
    /// permissions. Where the superuser runs touchlog on a file that belongs to another user,
    /// the run takes that user's identity for good (the user, the file's group and the user's
    /// other groups) and gives up every power of the superuser, so that nothing it opens
    /// afterwards reaches further than the file's owner could reach. A file of the superuser's
    /// own is left to the superuser. Any other user that runs touchlog must own the file and be
    /// in its group, or the file is refused as access denied. By default nothing: a host without
    /// users.
    virtual void actAsOwnerOf(FileHandle /*file*/, Location /*location*/) {}

    /// Asks to be told when another program opens the file for writing; its open then waits in
    /// the system until this run lets go. A file that another program holds open for writing
    /// already is refused as a lock violation. Where the host cannot tell for this file (it
    /// belongs to another user, the file system cannot), nothing: the version of the file is then
    /// the only guard. By default nothing: a host that tells nobody of a writer.
    virtual void watchForWriters(FileHandle /*file*/, Location /*location*/) {}

    /// Holds the open file, the run's own copy, against every other program for as long as it
    /// stays open (other runs wait for their turn): a file that belongs to another user is refused
    /// as access denied, and where the host can tell, one that another program has open is
    /// refused as a lock violation, and one that another program opens later is noted like a
    /// writer of the watched log. By default nothing: a host whose openTemporary shares the file
    /// with nobody.
    virtual void holdAsOwnCopy(FileHandle /*file*/, Location /*location*/) {}

    /// Gives the open file, the run's complete copy, the owner, group and permissions of `from`,
    /// access lists included, or the attributes that the host keeps instead. From then on whoever
    /// may read the log may open the copy: the hold on it against other programs ends here, so
    /// that such an open changes nothing. Asks the system only for what differs, so that a file
    /// system that cannot change them still works when nothing has to change. By default
    /// nothing: a host whose new files need nothing of the old one's.
    virtual void matchPermissions(FileHandle /*file*/, FileHandle /*from*/, Location /*location*/) {
    }

    /// Returns once everything that the run has done to uploads through openUpload is on the
    /// medium itself: each upload's new date, each file that was created for one, and that file's
    /// entry in its folder. Until then a loss of power may undo any of it, whatever became of the
    /// other files. A change that could not be put on the medium is refused here, also one that
    /// the system took at first and failed to write later. By default nothing: a host that puts
    /// an upload on the medium when it is closed, where a failure is the close's.
    virtual void syncUploads(Location /*location*/) {}
};

/// Writes all of the bytes, asking again for what a request left, and throws failure 61 (disk
/// full) where a request takes none. `locationOf(offset)` is the location of the step whose byte
/// lies at that offset: each request, and so its refusal, is made at the location of the first
/// byte not yet written.
template <typename LocationOf>
void writeAll(FileSystem& files, FileHandle file, std::span<const char> bytes,
              LocationOf locationOf) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const Location location = locationOf(written);
        const std::size_t taken = files.write(file, bytes.subspan(written), location);
        if (taken == 0) {
            raiseFailure(FailureNumber::DiskFull, location);
        }
        written += taken;
    }
}

/// Writes all of the bytes at the position as one step, asking again for what a request left, or
/// throws failure 61 (disk full) at its location where a request takes none.
inline void writeExactlyAt(FileSystem& files, FileHandle file, std::span<const char> bytes,
                           std::uint64_t position, Location location) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t taken =
            files.writeAt(file, bytes.subspan(written), position + written, location);
        if (taken == 0) {
            raiseFailure(FailureNumber::DiskFull, location);
        }
        written += taken;
    }
}

}  // namespace touchlog
