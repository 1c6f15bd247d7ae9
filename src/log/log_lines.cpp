#include "log/log_lines.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "failure/memory_check.h"

namespace touchlog {
namespace {

void fillBlock(FileSystem& files, OpenLog& log) {
    const std::size_t received = files.read(log.file, *log.block, Location::LogRead);
    log.bytesRead += received;
    if (received < READ_BLOCK_SIZE) {
        (*log.block)[received] = TEXT_END_MARK;
    }
    log.readIndex = 0;
}

// Nothing at the end of the text. The index never moves past a Ctrl-Z, so once the end has been
// met, every later attempt meets it too.
std::optional<char> takeByte(FileSystem& files, OpenLog& log) {
    if (log.readIndex == READ_BLOCK_SIZE) {
        fillBlock(files, log);
    }
    const char byte = (*log.block)[log.readIndex];
    if (byte == TEXT_END_MARK) {
        return std::nullopt;
    }
    ++log.readIndex;
    return byte;
}

// Only ever right after takeByte delivered a byte, which is therefore still in the block.
void putBack(OpenLog& log) {
    --log.readIndex;
}

// A CR right behind a LF is data; anywhere else it ends the line.
bool crEndsLine(const LogLine& line) {
    return line.length == 0 || line.bytes[line.length - 1] != LINE_FEED;
}

// Copies the bytes that need no decision (anything but CR and Ctrl-Z) from the block to the line
// in one go, as far as the block and the room in the line allow: the common case of a line.
void appendOrdinaryBytes(OpenLog& log, LogLine& line) {
    const char* const start = log.block->data() + log.readIndex;
    const std::size_t available =
        std::min(READ_BLOCK_SIZE - log.readIndex, MAX_LINE_LENGTH - line.length);
    // memchr looks at many bytes at a time; a Ctrl-Z can only matter before the first CR.
    const char* end = static_cast<const char*>(std::memchr(start, CARRIAGE_RETURN, available));
    if (end == nullptr) {
        end = start + available;
    }
    if (const void* mark =
            std::memchr(start, TEXT_END_MARK, static_cast<std::size_t>(end - start))) {
        end = static_cast<const char*>(mark);
    }
    std::copy(start, end, line.bytes.begin() + static_cast<std::ptrdiff_t>(line.length));
    line.length += static_cast<std::size_t>(end - start);
    log.readIndex += static_cast<std::size_t>(end - start);
}

// After the CR that ended a line: any run of LFs belongs to that line end.
void skipLineFeeds(FileSystem& files, OpenLog& log) {
    while (const std::optional<char> byte = takeByte(files, log)) {
        if (*byte != LINE_FEED) {
            putBack(log);
            return;
        }
    }
}

// A line end right after a cut belongs to the cut line, so a line of exactly 255 bytes is copied
// as it stands rather than followed by an empty line.
void takeLineEndAfterCut(FileSystem& files, OpenLog& log, const LogLine& line) {
    const std::optional<char> byte = takeByte(files, log);
    if (!byte) {
        return;
    }
    if (*byte == CARRIAGE_RETURN && crEndsLine(line)) {
        skipLineFeeds(files, log);
    } else {
        putBack(log);
    }
}

}  // namespace

OpenLog openLog(FileSystem& files, std::string_view path) {
    if (path.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::LogOpen);
    }
    OpenLog log{.file = files.openForReading(path, Location::LogOpen), .block = {}};
    log.block = withMemoryCheck(Location::LogOpen,
                                [] { return std::make_unique_for_overwrite<LogBlock>(); });
    // Before anything else is opened, so that what the log names is reached with its owner's
    // rights only, and before anything is read, so that nothing read can be changed unseen.
    files.actAsOwnerOf(log.file, Location::OwnerIdentity);
    files.lockAgainstOtherRuns(log.file, Location::LogLock);
    files.watchForWriters(log.file, Location::LogWatch);
    log.versionAtOpen = files.versionOf(log.file, Location::LogVersionAtOpen);
    log.size = files.seekToEnd(log.file, Location::LogSeekEnd);
    files.seek(log.file, 0, Location::LogSeekStart);
    fillBlock(files, log);
    return log;
}

OpenTemporaryLog createTemporaryLog(FileSystem& files, std::string_view path, const OpenLog& log) {
    if (path.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::TemporaryLogCreate);
    }
    // Opened as it is and checked before it is emptied: a stale name that leads to another file
    // must never have that file emptied and then turned into the log.
    const FileHandle file = files.openTemporary(path, Location::TemporaryLogCreate);
    std::unique_ptr<CopyBuffer> buffer = withMemoryCheck(
        Location::TemporaryLogCreate, [] { return std::make_unique_for_overwrite<CopyBuffer>(); });
    // A copy that another run is writing is that run's, and must not be emptied under it.
    files.holdAsOwnCopy(file, Location::TemporaryLogLock);
    files.refuseUnlessSolePlainFile(file, log.file, Location::TemporaryLogCheck);
    files.empty(file, Location::TemporaryLogEmpty);
    return {.file = file, .buffer = std::move(buffer)};
}

void finishTemporaryLog(FileSystem& files, OpenTemporaryLog& temporaryLog, const OpenLog& log) {
    writeBufferedLines(files, temporaryLog);
    // Only now, so that a copy that a failure leaves behind never grants more than the run needs.
    files.matchPermissions(temporaryLog.file, log.file, Location::TemporaryLogPermissions);
    files.syncToMedium(temporaryLog.file, Location::TemporaryLogSync);
}

bool isLogAtEnd(const OpenLog& log) {
    if (log.readIndex < READ_BLOCK_SIZE) {
        return (*log.block)[log.readIndex] == TEXT_END_MARK;
    }
    return log.bytesRead >= log.size;
}

LogLine readLogLine(FileSystem& files, OpenLog& log) {
    LogLine line;
    while (true) {
        appendOrdinaryBytes(log, line);
        if (line.length == MAX_LINE_LENGTH) {
            takeLineEndAfterCut(files, log, line);
            return line;
        }
        // A CR, the end of the text, or the end of the block.
        const std::optional<char> byte = takeByte(files, log);
        if (!byte) {
            if (line.length == 0) {
                raiseFailure(FailureNumber::InputPastEndOfFile, Location::LogLineRead);
            }
            return line;
        }
        if (*byte == CARRIAGE_RETURN && crEndsLine(line)) {
            skipLineFeeds(files, log);
            return line;
        }
        line.bytes[line.length++] = *byte;
    }
}

void writeLogLine(FileSystem& files, OpenTemporaryLog& temporaryLog, const LogLine& line) {
    if (COPY_BUFFER_SIZE - temporaryLog.buffered < line.length + LINE_END.size()) {
        writeBufferedLines(files, temporaryLog);
    }
    CopyBuffer& buffer = *temporaryLog.buffer;
    const std::size_t lineEnd = temporaryLog.buffered + line.length;
    std::memcpy(buffer.bytes.data() + temporaryLog.buffered, line.bytes.data(), line.length);
    std::copy(LINE_END.begin(), LINE_END.end(), buffer.bytes.begin() + lineEnd);
    buffer.lineEnds[temporaryLog.bufferedLines++] = static_cast<std::uint32_t>(lineEnd);
    temporaryLog.buffered = lineEnd + LINE_END.size();
}

void writeBufferedLines(FileSystem& files, OpenTemporaryLog& temporaryLog) {
    // Emptied before the write: after a failure nothing of it is written again on the way out.
    const std::size_t buffered = std::exchange(temporaryLog.buffered, 0);
    const std::span<const std::uint32_t> lineEnds =
        std::span(temporaryLog.buffer->lineEnds)
            .first(std::exchange(temporaryLog.bufferedLines, 0));
    // Each request is made at the location of the first byte it is to write: a refusal, or a disk
    // that takes nothing more, is reported as the write of a line's text or of its CR LF that
    // would have stopped there.
    writeAll(files, temporaryLog.file, std::span(temporaryLog.buffer->bytes).first(buffered),
             [&](std::size_t offset) {
                 // The last line end at or before the offset, if the offset lies in it.
                 const auto after = std::upper_bound(lineEnds.begin(), lineEnds.end(), offset);
                 const bool inLineEnd =
                     after != lineEnds.begin() && offset < *(after - 1) + LINE_END.size();
                 return inLineEnd ? Location::LineEndWrite : Location::LineTextWrite;
             });
}

void closeAllFiles(FileSystem& files) {
    files.closeAll(Location::FilesClose);
}

}  // namespace touchlog
