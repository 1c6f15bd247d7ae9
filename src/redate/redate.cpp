#include "redate/redate.h"

#include <array>
#include <optional>

namespace touchlog {
namespace {

constexpr std::uint64_t FIRST_BYTE = 0;

// Read and written back at its place, with no position to move in between.
void writeFirstByteBack(FileSystem& files, FileHandle file) {
    std::array<char, 1> firstByte;
    const std::size_t bytesRead = files.readAt(file, firstByte, FIRST_BYTE, Location::UploadRead);
    if (bytesRead > 0) {
        writeExactlyAt(files, file, std::span(firstByte).first(bytesRead), FIRST_BYTE,
                       Location::UploadWrite);
    } else {
        // An empty file has no byte to write back, and a write of nothing leaves the date alone.
        files.stampWithCurrentTime(file, Location::UploadStamp);
    }
}

}  // namespace

UploadLook redateFile(FileSystem& files, std::string_view name) {
    if (name.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::UploadOpen);
    }
    const std::optional<OpenedUpload> opened = files.openUpload(name, Location::UploadOpen);
    if (!opened) {
        // A record that names the log or its copy: writing into either would change what the run
        // is copying, and the new log gets the date of the run when it takes the log's place.
        return UploadLook::RunFile;
    }
    const FileHandle file = opened->file;

    try {
        switch (files.uploadDating()) {
            case UploadDating::WriteBack:
                writeFirstByteBack(files, file);
                break;
            case UploadDating::Stamp:
                files.stampWithCurrentTime(file, Location::UploadStamp);
                break;
        }
    } catch (const Failure&) {
        // Let go at once: a run that goes on to the next records may meet this file again, and
        // the file that the run has open is one it leaves alone.
        try {
            files.close(file, Location::UploadClose);
        } catch (const Failure&) {
            // The step that failed is the one to report.
        }
        throw;
    }
    files.close(file, Location::UploadClose);
    return opened->made ? UploadLook::CreateEmpty : UploadLook::Redate;
}

}  // namespace touchlog
