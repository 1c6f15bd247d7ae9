#include "host/dos/dos_file_system.h"

#include <algorithm>
#include <array>
#include <vector>

#include "failure/memory_check.h"
#include "host/dos/dos_names.h"
#include "host/dos/dos_open_files.h"

namespace touchlog {
namespace {

constexpr std::uint16_t NORMAL_ATTRIBUTES = 0;
// What the new log takes of the old one's attributes: a log is never read-only, or it would have
// been refused when it was opened.
constexpr std::uint16_t KEPT_ATTRIBUTES = HiddenAttribute | SystemAttribute | ArchiveAttribute;
constexpr DosResult FILE_NOT_FOUND = -static_cast<DosResult>(DosError::FileNotFound);
constexpr DosResult PATH_NOT_FOUND = -static_cast<DosResult>(DosError::PathNotFound);
constexpr DosResult ACCESS_DENIED = -static_cast<DosResult>(DosError::AccessDenied);
constexpr DosResult FILE_EXISTS = -static_cast<DosResult>(DosExtendedError::FileExists);
constexpr DosResult LOCK_VIOLATION = -static_cast<DosResult>(DosExtendedError::LockViolation);

bool isMissing(DosResult result) {
    return result == FILE_NOT_FOUND || result == PATH_NOT_FOUND;
}

// The two rules that guardedFileSystem keeps for the other hosts hold here without it: DOS tells
// nobody of a program that opens a file (its sharing modes decide who may), and nothing here takes
// memory but the names that a dry run found missing, which are checked where they grow. Its
// forwarding would cost the program a quarter of the 64 KB that its code has.
class DosFileSystem final : public FileSystem {
  public:
    explicit DosFileSystem(DosCalls& calls) : calls_(calls), open_(calls) {}

    // DOS's rename refuses a target that exists.
    ReplaceWay replaceWay() const override { return ReplaceWay::ByNames; }

    // Denying writes to others keeps a second node off the log where SHARE is loaded; without
    // SHARE, DOS keeps nobody off anything. It is opened for writing too, which is never done, so
    // that a log that could not be removed is refused now, before anything is dated, also where
    // DOS does not tell of its read-only attribute (DOSBox, for a file that its host protects).
    FileHandle openForReading(std::string_view name, Location location) override {
        return openExisting(nameToOpen(name, location), DosAccess::ReadWrite, DosSharing::DenyWrite,
                            location);
    }

    // The runs' byte of the log, where SHARE is loaded. DOS has no clock to wait by, and a run of
    // a second node that holds the turn ends this one at once, with nothing changed.
    void takeTurn(FileHandle log, std::string_view, std::chrono::seconds,
                  const std::function<void()>&, Location location) override {
        const DosResult locked = open_.lock(open_.opened(log));
        if (locked == LOCK_VIOLATION) {
            raiseFailure(failureNumberFor(faultOf(locked)), location, Cause::AnotherRun, {});
        }
        orRaise(locked, location);
    }

    // The same byte, and held as long as the dry run looks: nothing here is made to hold it.
    void lookAtTurn(FileHandle log, std::string_view lockName, Location location) override {
        takeTurn(log, lockName, std::chrono::seconds{0}, {}, location);
    }

    FileVersion versionOf(FileHandle file, Location location) override {
        OpenDosFile& open = open_.opened(file);
        DosStamp stamp{};
        orRaise(calls_.fileStamp(open.handle, stamp), location);
        return {identityOf(open.name.view()), open_.sizeOf(open, location), countOf(stamp)};
    }

    // The entry in its folder, as a board that wrote and closed the file left it; a file that the
    // run has open and wrote to is asked itself, as its entry may lag behind until it is closed.
    FileVersion versionOf(std::string_view name, Location location) override {
        const DosPath path = dosName(name, location);
        const DosPath canonical = canonicalName(calls_, path, location);
        if (const OpenDosFile* open = open_.named(canonical.view()); open && open->written) {
            return versionOf(FileHandle{open->id}, location);
        }
        DosEntry entry{};
        orRaise(calls_.findEntry(path.c_str(), entry), location);
        return {identityOf(canonical.view()), entry.size, countOf(entry.stamp)};
    }

    // TRUENAME makes every way of writing a name the same: two names for one file are two files
    // only where DOS itself maps them apart (two drives over one folder).
    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return canonicalName(calls_, dosName(name, location), location) == open_.opened(file).name;
    }

    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        // DOS has no other names for a file, and opening it refused anything but a plain file.
        if (open_.opened(file).name == open_.opened(log).name) {
            raiseAccessDenied(location, Cause::TheLogItself);
        }
    }

    // The copy is shared with nobody, so another run cannot have it open, and the guard that holds
    // it as the run's own does nothing here. A copy that is made is made by 5Bh, which never
    // empties a file, and then opened as an existing one is.
    FileHandle openTemporary(std::string_view name, Location location) override {
        const DosPath path = nameToOpen(name, location);
        const DosResult attributes = calls_.attributes(path.c_str());
        if (attributes < 0 && isMissing(attributes)) {
            const DosResult made = calls_.createNew(path.c_str(), NORMAL_ATTRIBUTES);
            if (made != FILE_EXISTS) {
                calls_.close(static_cast<std::uint16_t>(orRaise(made, location)));
            }
        }
        return openExisting(path, DosAccess::ReadWrite, DosSharing::DenyAll, location);
    }

    // Read as it is, shared with whoever has it, and refused as openTemporary refuses it.
    std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                  Location location) override {
        const DosPath path = nameToOpen(name, location);
        const DosResult attributes = calls_.attributes(path.c_str());
        if (attributes == FILE_NOT_FOUND) {
            return std::nullopt;  // where its folder is missing, DOS says path not found
        }
        refuseUnlessPlainFile(static_cast<std::uint16_t>(orRaise(attributes, location)), false,
                              location);
        refuseUnlessWritable(path, location);
        return openLooked(path, canonicalName(calls_, path, location), attributes, DosAccess::Read,
                          DosSharing::DenyNone, location);
    }

    void discard(FileHandle copy, std::string_view name, Location location) override {
        const DosPath path = dosName(name, location);
        if (canonicalName(calls_, path, location) != open_.opened(copy).name) {
            raiseFailure(FailureNumber::InternalError, location, Cause::AnotherFileInPlace, name);
        }
        open_.close(copy, location);
        orRaise(calls_.remove(path.c_str()), location);
    }

    // The log is open for writing as well (openForReading): the lines go to its end, as the
    // board's own do, and are committed.
    void appendToLog(FileHandle log, std::span<const char> bytes, Location location) override {
        OpenDosFile& open = open_.opened(log);
        if (open_.writeAt(open, bytes, open_.sizeOf(open, location), location) != bytes.size()) {
            raiseFailure(FailureNumber::DiskFull, location);
        }
        orRaise(calls_.commit(open.handle), location);
    }

    // DOS cannot rename an open file where SHARE is loaded: the file is let go for the rename and
    // opened again under its new name, at the same position.
    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override {
        OpenDosFile& open = open_.opened(file);
        const DosPath from = dosName(name, location);
        const DosPath to = dosName(keptName, location);
        if (canonicalName(calls_, from, location) != open.name) {
            raiseFailure(FailureNumber::InternalError, location, Cause::AnotherFileInPlace, name);
        }
        if (calls_.attributes(to.c_str()) >= 0) {
            return false;
        }
        const DosPath canonical = canonicalName(calls_, to, location);
        orRaise(open_.letGo(open), location);
        const DosResult renamed = calls_.rename(from.c_str(), to.c_str());
        const bool taken = renamed >= 0;
        open_.openAgain(open, taken ? to : from, location);
        if (!taken && calls_.attributes(to.c_str()) < 0) {
            raiseDosResult(renamed, location);
        }
        if (taken) {
            open.name = canonical;
        }
        return taken;
    }

    void cutShort(FileHandle file, std::uint64_t size, Location location) override {
        OpenDosFile& open = open_.opened(file);
        open_.writeAt(open, {}, size, location);  // a write of no bytes ends the file where it is
        open.position = size;
    }

    void makeEmpty(FileHandle file, Location location) override { cutShort(file, 0, location); }

    // DOS dates a file when a write to it is closed (stampWithCurrentTime).
    UploadDating uploadDating() const override { return UploadDating::WriteBack; }

    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        const DosPath& own = open_.opened(file).name;
        const DosResult ownAttributes = orRaise(calls_.attributes(own.c_str()), location);
        const DosResult wanted =
            orRaise(calls_.attributes(open_.opened(from).name.c_str()), location);
        if ((ownAttributes & KEPT_ATTRIBUTES) != (wanted & KEPT_ATTRIBUTES)) {
            const auto attributes = static_cast<std::uint16_t>((ownAttributes & ReadOnlyAttribute) |
                                                               (wanted & KEPT_ATTRIBUTES));
            orRaise(calls_.setAttributes(own.c_str(), attributes), location);
        }
    }

    // An upload is opened once a record, so DOS is asked as little as it can be: the name's
    // canonical form, the open, and whether it is a device. Only where the open is refused are
    // the attributes asked for, to make a missing file or to tell why.
    std::optional<OpenedUpload> openUpload(std::string_view name, Location location) override {
        const DosPath path = nameToOpen(name, location);
        const DosPath canonical = canonicalName(calls_, path, location);
        if (open_.named(canonical.view()) != nullptr) {
            return std::nullopt;  // the log or its copy: a record's work leaves them alone
        }
        const DosResult handle =
            calls_.open(path.c_str(), DosAccess::ReadWrite, DosSharing::Compatibility);
        if (handle >= 0) {
            return OpenedUpload{open_.adopt(static_cast<std::uint16_t>(handle), canonical,
                                            DosAccess::ReadWrite, DosSharing::Compatibility,
                                            location),
                                false};
        }
        const DosResult attributes = calls_.attributes(path.c_str());
        if (attributes >= 0 || !isMissing(attributes)) {
            return OpenedUpload{openLooked(path, canonical, attributes, DosAccess::ReadWrite,
                                           DosSharing::Compatibility, location),
                                false};
        }
        // 5Bh makes a file only where none is: one that came in the meantime is opened as it is.
        const DosResult made = calls_.createNew(path.c_str(), NORMAL_ATTRIBUTES);
        if (made == FILE_EXISTS) {
            return OpenedUpload{
                openExisting(path, DosAccess::ReadWrite, DosSharing::Compatibility, location),
                false};
        }
        return OpenedUpload{open_.adopt(static_cast<std::uint16_t>(orRaise(made, location)),
                                        canonical, DosAccess::ReadWrite, DosSharing::Compatibility,
                                        location),
                            true};
    }

    UploadLook lookAtUpload(std::string_view name, std::span<const std::string_view> runNames,
                            Location location) override {
        const DosPath path = dosName(name, location);
        if (isRunFile(path, location)) {
            return UploadLook::RunFile;
        }
        for (const std::string_view runName : runNames) {
            if (!runName.empty() &&
                canonicalName(calls_, path, location) ==
                    canonicalName(calls_, dosName(runName, location), location)) {
                return UploadLook::RunFile;
            }
        }
        const DosResult attributes = calls_.attributes(path.c_str());
        if (attributes >= 0) {
            refuseUnlessPlainFile(static_cast<std::uint16_t>(attributes), false, location);
            return UploadLook::Redate;
        }
        if (!isMissing(attributes)) {
            raiseDosResult(attributes, location);
        }
        const std::uint64_t made = identityOf(canonicalName(calls_, path, location).view()).file;
        if (std::find(wouldMake_.begin(), wouldMake_.end(), made) != wouldMake_.end()) {
            return UploadLook::Redate;
        }
        if (const std::optional<DosPath> folder =
                folderOf(canonicalName(calls_, path, location).view())) {
            const DosResult folderAttributes = calls_.attributes(folder->c_str());
            if (folderAttributes < 0 || (folderAttributes & FolderAttribute) == 0) {
                raiseFault(dosFault(DosError::PathNotFound), location);
            }
        }
        withMemoryCheck(location, [&] { wouldMake_.push_back(made); });
        return UploadLook::CreateEmpty;
    }

    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        OpenDosFile& open = open_.opened(file);
        const std::size_t count = open_.readAt(open, buffer, open.position, location);
        open.position += count;
        return count;
    }

    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        return open_.readAt(open_.opened(file), buffer, position, location);
    }

    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        OpenDosFile& open = open_.opened(file);
        const std::size_t count = open_.writeAt(open, bytes, open.position, location);
        open.position += count;
        return count;
    }

    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        return open_.writeAt(open_.opened(file), bytes, position, location);
    }

    // Where the next read or write goes; DOS is asked to move only when it does.
    void seek(FileHandle file, std::uint64_t position, Location) override {
        open_.opened(file).position = position;
    }

    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        OpenDosFile& open = open_.opened(file);
        open.position = open_.sizeOf(open, location);
        return open.position;
    }

    // DOS dates a file at its close when it was written to: the first byte is read and written
    // back, and an empty file gets a write of no bytes at its end, which sets its size to what it
    // is. (5701h, which sets a date, does nothing in DOSBox, though it says it did.)
    void stampWithCurrentTime(FileHandle file, Location location) override {
        OpenDosFile& open = open_.opened(file);
        std::array<char, 1> first{};
        if (open_.readAt(open, first, 0, location) == first.size()) {
            if (open_.writeAt(open, first, 0, location) != first.size()) {
                raiseFailure(FailureNumber::DiskFull, location);
            }
            return;
        }
        open_.writeAt(open, {}, open_.sizeOf(open, location), location);
    }

    void syncToMedium(FileHandle file, Location location) override {
        orRaise(calls_.commit(open_.opened(file).handle), location);
    }

    void close(FileHandle file, Location location) override { open_.close(file, location); }

    void closeAll(Location location) override {
        wouldMake_.clear();
        open_.closeAll(location);
    }

    // Never called: the way is by names.
    void replace(FileHandle, std::string_view, FileHandle, std::string_view,
                 Location location) override {
        raiseFault(dosFault(DosError::InvalidFunction), location);
    }

    // DOSBox removes a file that its host protects (the folder, not the file, decides there), so
    // a file that may not be written is refused first, as DOS refuses one with the attribute.
    void remove(std::string_view name, Location location) override {
        const DosPath path = dosName(name, location);
        const DosResult attributes = orRaise(calls_.attributes(path.c_str()), location);
        refuseUnlessPlainFile(static_cast<std::uint16_t>(attributes), false, location);
        refuseUnlessWritable(path, location);
        orRaise(calls_.remove(path.c_str()), location);
    }

  private:
    // An existing plain disk file, opened as asked; the read-only attribute refuses any open but
    // one for reading only that is not the log's (the log would be replaced).
    FileHandle openExisting(const DosPath& path, DosAccess access, DosSharing sharing,
                            Location location) {
        return openLooked(path, canonicalName(calls_, path, location),
                          calls_.attributes(path.c_str()), access, sharing, location);
    }

    // The same, for a name whose canonical form and attributes (or DOS's refusal of them) were
    // asked for already.
    FileHandle openLooked(const DosPath& path, const DosPath& canonical, DosResult attributes,
                          DosAccess access, DosSharing sharing, Location location) {
        if (attributes >= 0) {
            refuseUnlessPlainFile(static_cast<std::uint16_t>(attributes), false, location);
        }
        const DosResult handle = calls_.open(path.c_str(), access, sharing);
        if (handle == ACCESS_DENIED && access != DosAccess::Read) {
            refuseWhereReadOnly(path, location);
        }
        return open_.adopt(static_cast<std::uint16_t>(orRaise(handle, location)), canonical, access,
                           sharing, location);
    }

    // A file that DOSBox's host protects has no read-only attribute: an open for writing, let go
    // at once with nothing written, which changes nothing on DOS, tells of it.
    void refuseUnlessWritable(const DosPath& path, Location location) {
        const DosResult writer = calls_.open(path.c_str(), DosAccess::ReadWrite, DosSharing::DenyNone);
        if (writer >= 0) {
            calls_.close(static_cast<std::uint16_t>(writer));
        } else if (writer == ACCESS_DENIED) {
            refuseWhereReadOnly(path, location);
        }
    }

    // A file that may be read but not written is read-only, whatever its attributes say: DOSBox
    // reports none for a file that its host protects.
    void refuseWhereReadOnly(const DosPath& path, Location location) {
        const DosResult reader = calls_.open(path.c_str(), DosAccess::Read, DosSharing::DenyNone);
        if (reader >= 0) {
            calls_.close(static_cast<std::uint16_t>(reader));
            raiseAccessDenied(location, Cause::ReadOnly);
        }
    }

    // The log or its copy: a record's work leaves them alone.
    bool isRunFile(const DosPath& path, Location location) {
        return open_.named(canonicalName(calls_, path, location).view()) != nullptr;
    }

    DosCalls& calls_;
    DosOpenFiles open_;
    std::vector<std::uint64_t> wouldMake_;  // what a dry run's looks found missing, by identity
};

}  // namespace

std::unique_ptr<FileSystem> makeDosFileSystem(DosCalls& calls) {
    return std::make_unique<DosFileSystem>(calls);
}

}  // namespace touchlog
