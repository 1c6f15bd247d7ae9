#include "fake_file_system.h"

#include <algorithm>

namespace touchlog::testing {

void FakeFileSystem::record(std::string call, Location location) {
    if (beforeCall) {
        beforeCall(call);
    }
    calls.push_back(std::move(call));
    if (stoppedFrom_ != 0 && calls.size() >= stoppedFrom_) {
        raiseFault(deviceFault(DeviceError::DriveNotReady), location);
    }
    if (calls.size() == failingCall_) {
        raiseFault(fault_, location);
    }
}

FakeFileSystem::Open& FakeFileSystem::open(FileHandle file) {
    return *std::find_if(open_.begin(), open_.end(),
                         [&](const Open& o) { return o.id == file.id; });
}

FileHandle FakeFileSystem::add(std::string_view name) {
    open_.push_back({nextId_, std::string(name), 0});
    return FileHandle{nextId_++};
}

std::vector<std::string> FakeFileSystem::openNames() const {
    std::vector<std::string> names;
    for (const Open& o : open_) {
        names.push_back(o.name);
    }
    return names;
}

void FakeFileSystem::takeTurn(FileHandle, std::string_view lockName, std::chrono::seconds bound,
                              const std::function<void()>& waiting, Location location) {
    record("takeTurn " + std::string(lockName), location);
    if (anotherRunsTurn) {
        waiting();
        raiseFailure(FailureNumber::InternalError, location, Cause::AnotherRun,
                     "waited " + std::to_string(bound.count()) + " seconds for it");
    }
}

FileHandle FakeFileSystem::openForReading(std::string_view name, Location location) {
    record("openForReading " + std::string(name), location);
    const auto found = files.find(std::string(name));
    if (found == files.end()) {
        raiseFault(dosFault(DosError::FileNotFound), location);
    }
    if (found->second.readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    return add(name);
}

void FakeFileSystem::actAsOwnerOf(FileHandle file, Location location) {
    record("actAsOwnerOf " + open(file).name, location);
}

void FakeFileSystem::watchForWriters(FileHandle file, Location location) {
    record("watchForWriters " + open(file).name, location);
}

FileVersion FakeFileSystem::versionOfFile(const std::string& name) {
    const FakeFile& file = files[name];
    return {{0, std::hash<std::string>{}(name)}, file.bytes.size(), file.changes};
}

FileVersion FakeFileSystem::versionOf(FileHandle file, Location location) {
    const std::string name = open(file).name;
    record("versionOf " + name, location);
    return versionOfFile(name);
}

FileVersion FakeFileSystem::versionOf(std::string_view name, Location location) {
    record("versionOf " + std::string(name), location);
    if (!files.contains(std::string(name))) {
        raiseFault(dosFault(DosError::FileNotFound), location);
    }
    return versionOfFile(std::string(name));
}

bool FakeFileSystem::isSameFile(FileHandle file, std::string_view name, Location location) {
    record("isSameFile " + std::string(name), location);
    return open(file).name == name;
}

FileHandle FakeFileSystem::openTemporary(std::string_view name, Location location) {
    record("openTemporary " + std::string(name), location);
    if (files[std::string(name)].readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    return add(name);
}

void FakeFileSystem::holdAsOwnCopy(FileHandle file, Location location) {
    record("holdAsOwnCopy " + open(file).name, location);
}

bool FakeFileSystem::keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                               Location location) {
    record("keepUnder " + std::string(name) + " " + std::string(keptName), location);
    if (files.contains(std::string(keptName))) {
        return false;
    }
    files[std::string(keptName)] = files[std::string(name)];
    files.erase(std::string(name));
    open(file).name = keptName;
    return true;
}

void FakeFileSystem::refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) {
    record("refuseUnlessSolePlainFile " + open(file).name, location);
    if (open(file).name == open(log).name) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
}

void FakeFileSystem::appendToLog(FileHandle log, std::span<const char> bytes, Location location) {
    const std::string name = open(log).name;
    record("appendToLog " + name + " " + std::to_string(bytes.size()), location);
    FakeFile& file = files[name];
    file.bytes.append(bytes.begin(), bytes.end());
    ++file.changes;
}

std::optional<FileHandle> FakeFileSystem::openTemporaryToLook(std::string_view name,
                                                              Location location) {
    record("openTemporaryToLook " + std::string(name), location);
    const auto found = files.find(std::string(name));
    if (found == files.end()) {
        return std::nullopt;
    }
    if (found->second.readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    return add(name);
}

void FakeFileSystem::discard(FileHandle copy, std::string_view name, Location location) {
    record("discard " + std::string(name), location);
    if (open(copy).name != name) {
        raiseFailure(FailureNumber::InternalError, location, Cause::AnotherFileInPlace, name);
    }
    files.erase(std::string(name));
    std::erase_if(open_, [&](const Open& o) { return o.id == copy.id; });
}

void FakeFileSystem::lookAtTurn(FileHandle, std::string_view lockName, Location location) {
    record("lookAtTurn " + std::string(lockName), location);
    if (anotherRunsTurn) {
        raiseFailure(FailureNumber::InternalError, location, Cause::AnotherRun,
                     "waited 0 seconds for it");
    }
}

void FakeFileSystem::cutShort(FileHandle file, std::uint64_t size, Location location) {
    const std::string name = open(file).name;
    record("cutShort " + name + " " + std::to_string(size), location);
    files[name].bytes.resize(size);
}

void FakeFileSystem::makeEmpty(FileHandle file, Location location) {
    const std::string name = open(file).name;
    record("makeEmpty " + name, location);
    files[name].bytes.clear();
}

void FakeFileSystem::matchPermissions(FileHandle file, FileHandle, Location location) {
    record("matchPermissions " + open(file).name, location);
}

std::optional<OpenedUpload> FakeFileSystem::openUpload(std::string_view name, Location location) {
    record("openUpload " + std::string(name), location);
    const std::vector<std::string> openNow = openNames();
    if (std::find(openNow.begin(), openNow.end(), name) != openNow.end()) {
        return std::nullopt;
    }
    const auto [found, created] = files.try_emplace(std::string(name));
    if (created) {
        found->second.stamped = true;
    } else if (found->second.readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    return OpenedUpload{add(name), created};
}

UploadLook FakeFileSystem::lookAtUpload(std::string_view name,
                                        std::span<const std::string_view> runNames,
                                        Location location) {
    record("lookAtUpload " + std::string(name), location);
    const std::vector<std::string> openNow = openNames();
    if (std::find(runNames.begin(), runNames.end(), name) != runNames.end() ||
        std::find(openNow.begin(), openNow.end(), name) != openNow.end()) {
        return UploadLook::RunFile;
    }
    const auto found = files.find(std::string(name));
    if (found == files.end()) {
        return lookedMissing_.insert(std::string(name)).second ? UploadLook::CreateEmpty
                                                               : UploadLook::Redate;
    }
    if (found->second.readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    return UploadLook::Redate;
}

std::size_t FakeFileSystem::read(FileHandle file, std::span<char> buffer, Location location) {
    Open& o = open(file);
    record("read " + o.name + " " + std::to_string(buffer.size()), location);
    const std::string& bytes = files[o.name].bytes;
    const std::size_t count = std::min<std::size_t>(
        buffer.size(), bytes.size() - std::min<std::size_t>(o.position, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(o.position), count, buffer.begin());
    o.position += count;
    return count;
}

std::size_t FakeFileSystem::readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                                   Location location) {
    Open& o = open(file);
    record(
        "readAt " + o.name + " " + std::to_string(position) + " " + std::to_string(buffer.size()),
        location);
    const std::string& bytes = files[o.name].bytes;
    const std::size_t count = std::min<std::size_t>(
        buffer.size(), bytes.size() - std::min<std::size_t>(position, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    return count;
}

std::size_t FakeFileSystem::writeAt(FileHandle file, std::span<const char> bytes,
                                    std::uint64_t position, Location location) {
    Open& o = open(file);
    record(
        "writeAt " + o.name + " " + std::to_string(position) + " " + std::to_string(bytes.size()),
        location);
    return put(o.name, position, bytes);
}

// Bytes written over the file's own take no room on the medium; only what the file grows by does.
std::size_t FakeFileSystem::put(const std::string& name, std::uint64_t position,
                                std::span<const char> bytes) {
    FakeFile& target = files[name];
    const std::size_t over = std::min<std::size_t>(
        bytes.size(), target.bytes.size() - std::min<std::size_t>(position, target.bytes.size()));
    const std::size_t room = space_ ? over + *space_ : bytes.size();
    const std::size_t count = std::min({bytes.size(), room, eachWrite_.value_or(bytes.size())});
    if (space_) {
        *space_ -= count - std::min(count, over);
    }
    if (target.bytes.size() < position + count) {
        target.bytes.resize(position + count);
    }
    std::copy_n(bytes.begin(), count, target.bytes.begin() + static_cast<std::ptrdiff_t>(position));
    target.stamped = target.stamped || count > 0;
    target.changes += count > 0 ? 1 : 0;
    return count;
}

void FakeFileSystem::seek(FileHandle file, std::uint64_t position, Location location) {
    Open& o = open(file);
    record("seek " + o.name + " " + std::to_string(position), location);
    o.position = position;
}

std::uint64_t FakeFileSystem::seekToEnd(FileHandle file, Location location) {
    Open& o = open(file);
    record("seekToEnd " + o.name, location);
    o.position = files[o.name].bytes.size();
    return o.position;
}

std::size_t FakeFileSystem::write(FileHandle file, std::span<const char> bytes, Location location) {
    Open& o = open(file);
    record("write " + o.name + " " + std::to_string(bytes.size()), location);
    const std::size_t count = put(o.name, o.position, bytes);
    o.position += count;
    return count;
}

void FakeFileSystem::stampWithCurrentTime(FileHandle file, Location location) {
    Open& o = open(file);
    record("stampWithCurrentTime " + o.name, location);
    files[o.name].stamped = true;
}

void FakeFileSystem::syncToMedium(FileHandle file, Location location) {
    record("syncToMedium " + open(file).name, location);
}

void FakeFileSystem::syncUploads(Location location) {
    record("syncUploads", location);
}

void FakeFileSystem::close(FileHandle file, Location location) {
    const std::string name = open(file).name;
    std::erase_if(open_, [&](const Open& o) { return o.id == file.id; });
    record("close " + name, location);
}

void FakeFileSystem::closeAll(Location location) {
    std::string call = "closeAll";
    for (const Open& o : open_) {
        call += " " + o.name;
    }
    open_.clear();
    record(call, location);
}

void FakeFileSystem::replace(FileHandle replacement, std::string_view replacementName,
                             FileHandle target, std::string_view targetName, Location location) {
    record("replace " + std::string(replacementName) + " " + std::string(targetName), location);
    if (way == ReplaceWay::ByNames) {
        raiseFault(dosFault(DosError::InvalidFunction), location);  // no such call on this host
    }
    if (files[std::string(targetName)].readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    files[std::string(targetName)] = files[std::string(replacementName)];
    files.erase(std::string(replacementName));
    std::erase_if(open_,
                  [&](const Open& o) { return o.id == replacement.id || o.id == target.id; });
}

void FakeFileSystem::remove(std::string_view name, Location location) {
    record("remove " + std::string(name), location);
    if (way == ReplaceWay::OneStep) {
        raiseFault(dosFault(DosError::InvalidFunction), location);  // as FileSystem's own default
    }
    const auto found = files.find(std::string(name));
    if (found == files.end()) {
        raiseFault(dosFault(DosError::FileNotFound), location);
    }
    if (found->second.readOnly) {
        raiseFault(dosFault(DosError::AccessDenied), location);
    }
    files.erase(found);
}

void FakeConsole::clearScreen() {
    rows.assign(25, std::string(80, ' '));
    row = column = 1;
}

void FakeConsole::write(std::string_view text) {
    for (const char c : text) {
        if (column > 80) {
            newLine();  // a text screen goes on at the start of the next row
        }
        rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
        ++column;
    }
}

void FakeConsole::newLine() {
    column = 1;
    if (row < 24) {
        ++row;
        return;
    }
    // Rows 2 to 24 move up; row 25 stays as it is.
    std::rotate(rows.begin() + 1, rows.begin() + 2, rows.begin() + 24);
    std::fill(rows[23].begin(), rows[23].end(), ' ');
    row = 24;
}

void FakeConsole::placeCursor(int newRow, int newColumn) {
    row = newRow;
    column = newColumn;
}

}  // namespace touchlog::testing
