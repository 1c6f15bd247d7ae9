#include "host/dos/dos_open_files.h"

#include <algorithm>

#include "host/dos/dos_names.h"

namespace touchlog {
namespace {

constexpr std::uint32_t RUN_LOCK_LENGTH = 1;
// The most that one read or write of DOS's takes: its count is 16 bits.
constexpr std::size_t MAX_REQUEST = 0xFFF0;

std::uint16_t requestSize(std::size_t size) {
    return static_cast<std::uint16_t>(std::min(size, MAX_REQUEST));
}

}  // namespace

FileHandle DosOpenFiles::adopt(std::uint16_t handle, const DosPath& canonical, DosAccess access,
                               DosSharing sharing, Location location) {
    const DosResult information = calls_.deviceInformation(handle);
    if (information < 0 || (information & DEVICE_INFORMATION_IS_DEVICE) != 0 ||
        count_ == files_.size()) {
        calls_.close(handle);  // nothing was written through it
        if (information < 0) {
            raiseDosResult(information, location);
        }
        if (count_ == files_.size()) {
            raiseFault(dosFault(DosError::TooManyOpenFiles), location);
        }
        raiseAccessDenied(location, Cause::DeviceOrPipe);
    }
    files_[count_++] = OpenDosFile{.id = nextId_,
                                   .handle = handle,
                                   .name = canonical,
                                   .access = access,
                                   .sharing = sharing,
                                   .position = 0,
                                   .dosPosition = 0,
                                   .locked = false,
                                   .written = false};
    return FileHandle{nextId_++};
}

OpenDosFile& DosOpenFiles::opened(FileHandle file) {
    return *std::find_if(files_.begin(), files_.begin() + count_,
                         [&](const OpenDosFile& open) { return open.id == file.id; });
}

const OpenDosFile* DosOpenFiles::named(std::string_view canonical) const {
    const auto end = files_.begin() + count_;
    const auto found = std::find_if(files_.begin(), end, [&](const OpenDosFile& open) {
        return open.name.view() == canonical;
    });
    return found == end ? nullptr : &*found;
}

// Off the list, the files after it moving up, so that the order of opening stays.
void DosOpenFiles::drop(const OpenDosFile& file) {
    const auto at = files_.begin() + (&file - files_.data());
    std::move(at + 1, files_.begin() + count_, at);
    --count_;
}

void DosOpenFiles::moveTo(OpenDosFile& file, std::uint64_t position, Location location) {
    if (file.dosPosition == position) {
        return;
    }
    const std::int64_t moved =
        calls_.seek(file.handle, static_cast<std::int32_t>(position), DosSeekFrom::Start);
    if (moved < 0) {
        raiseDosResult(static_cast<DosResult>(moved), location);
    }
    file.dosPosition = position;
}

std::size_t DosOpenFiles::readAt(OpenDosFile& file, std::span<char> buffer, std::uint64_t position,
                                 Location location) {
    moveTo(file, position, location);
    std::size_t received = 0;
    while (received < buffer.size()) {
        const std::uint16_t asked = requestSize(buffer.size() - received);
        const DosResult count =
            orRaise(calls_.read(file.handle, buffer.data() + received, asked), location);
        received += static_cast<std::size_t>(count);
        file.dosPosition += static_cast<std::size_t>(count);
        if (count < asked) {
            break;  // the end of the file
        }
    }
    return received;
}

std::size_t DosOpenFiles::writeAt(OpenDosFile& file, std::span<const char> bytes,
                                  std::uint64_t position, Location location) {
    moveTo(file, position, location);
    const DosResult count =
        orRaise(calls_.write(file.handle, bytes.data(), requestSize(bytes.size())), location);
    file.dosPosition += static_cast<std::size_t>(count);
    file.written = true;
    return static_cast<std::size_t>(count);
}

std::uint64_t DosOpenFiles::sizeOf(OpenDosFile& file, Location location) {
    const std::int64_t size = calls_.seek(file.handle, 0, DosSeekFrom::End);
    if (size < 0) {
        raiseDosResult(static_cast<DosResult>(size), location);
    }
    file.dosPosition = static_cast<std::uint64_t>(size);
    return file.dosPosition;
}

DosResult DosOpenFiles::lock(OpenDosFile& file) {
    const DosResult locked = calls_.lockRegion(file.handle, RUN_LOCK_OFFSET, RUN_LOCK_LENGTH, true);
    if (locked == -static_cast<DosResult>(DosError::InvalidFunction)) {
        return 0;  // no SHARE: DOS keeps no program off a file, and there is nothing to lock with
    }
    file.locked = locked >= 0;
    return locked;
}

DosResult DosOpenFiles::letGo(OpenDosFile& file) {
    if (file.locked) {
        calls_.lockRegion(file.handle, RUN_LOCK_OFFSET, RUN_LOCK_LENGTH, false);
    }
    return calls_.close(file.handle);
}

void DosOpenFiles::openAgain(OpenDosFile& file, const DosPath& name, Location location) {
    const DosResult handle = calls_.open(name.c_str(), file.access, file.sharing);
    if (handle < 0) {
        drop(file);
        raiseDosResult(handle, location);
    }
    file.handle = static_cast<std::uint16_t>(handle);
    file.dosPosition = 0;
    if (file.locked) {
        orRaise(lock(file), location);
    }
}

void DosOpenFiles::close(FileHandle file, Location location) {
    const auto end = files_.begin() + count_;
    const auto closing = std::find_if(files_.begin(), end,
                                      [&](const OpenDosFile& open) { return open.id == file.id; });
    if (closing == end) {
        return;
    }
    OpenDosFile open = *closing;
    drop(*closing);
    orRaise(letGo(open), location);
}

void DosOpenFiles::closeAll(Location location) {
    DosResult last = 0;
    for (std::size_t at = 0; at < count_; ++at) {
        const DosResult closed = letGo(files_[at]);
        if (closed < 0) {
            last = closed;
        }
    }
    count_ = 0;
    orRaise(last, location);
}

}  // namespace touchlog
