#include "log/log_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "failure/memory_check.h"
#include "log/upload_records.h"

namespace touchlog {
namespace {

constexpr std::size_t BLOCK_START = CARRY_ROOM;

// The bytes of the line being read, in the log's buffer: a line always lies in one piece there.
struct LineBytes {
    std::size_t start;
    std::size_t length = 0;
};

bool isLineStop(char byte) {
    return byte == CARRIAGE_RETURN || byte == TEXT_END_MARK;
}

// The index of the first CR or Ctrl-Z from `first` on, or `last` when there is none before it.
// Each byte of a line's text is looked at here once, for both at the same time, and sixteen
// bytes at a time where the processor can.
std::size_t findLineStop(const char* buffer, std::size_t first, std::size_t last) {
#if defined(__SSE2__)
    const __m128i returns = _mm_set1_epi8(CARRIAGE_RETURN);
    const __m128i marks = _mm_set1_epi8(TEXT_END_MARK);
    for (; last - first >= sizeof(__m128i); first += sizeof(__m128i)) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + first));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, returns), _mm_cmpeq_epi8(bytes, marks))));
        if (stops != 0) {
            return first + static_cast<std::size_t>(std::countr_zero(stops));
        }
    }
#endif
    return static_cast<std::size_t>(std::find_if(buffer + first, buffer + last, isLineStop) -
                                    buffer);
}

// Reads the next block behind the room for a line, first carrying the line's bytes into that
// room, right before the block, so that the line stays in one piece. False when the log has no
// more bytes: the last read brought less than a block, or this one brought none.
bool readNextBlock(FileSystem& files, OpenLog& log, LineBytes& line) {
    if (log.dataEnd < log.buffer->size()) {
        return false;
    }
    char* const buffer = log.buffer->data();
    std::memmove(buffer + BLOCK_START - line.length, buffer + line.start, line.length);
    line.start = BLOCK_START - line.length;
    const std::size_t received =
        files.read(log.file, std::span(*log.buffer).subspan(BLOCK_START), log.readLocation);
    log.bytesRead += received;
    log.readIndex = BLOCK_START;
    log.dataEnd = BLOCK_START + received;
    return received > 0;
}

// Moves past every byte for which `skipped` holds, reading on across blocks while the line
// waits; stops at any other byte or at the end of the log.
template <typename Skipped>
void skipBytes(FileSystem& files, OpenLog& log, LineBytes& line, Skipped skipped) {
    do {
        const char* const buffer = log.buffer->data();
        while (log.readIndex < log.dataEnd && skipped(buffer[log.readIndex])) {
            ++log.readIndex;
        }
    } while (log.readIndex == log.dataEnd && readNextBlock(files, log, line));
}

// Moves past a run of Ctrl-Zs, which is never copied.
void skipTextEndMarks(FileSystem& files, OpenLog& log, LineBytes& line) {
    skipBytes(files, log, line, [](char byte) { return byte == TEXT_END_MARK; });
}

// After the CR that ended a line: any run of LFs belongs to that line end, and a Ctrl-Z among
// them stands before no text of the next line.
void skipLineFeeds(FileSystem& files, OpenLog& log, LineBytes& line) {
    skipBytes(files, log, line,
              [](char byte) { return byte == LINE_FEED || byte == TEXT_END_MARK; });
}

bool nextByteIs(const OpenLog& log, char byte) {
    return log.readIndex < log.dataEnd && (*log.buffer)[log.readIndex] == byte;
}

// A CR right behind a LF is data; anywhere else it ends the line.
bool crEndsLine(const OpenLog& log, const LineBytes& line) {
    return line.length == 0 || (*log.buffer)[line.start + line.length - 1] != LINE_FEED;
}

// A line end right after a cut belongs to the cut line, so a line of exactly 255 bytes is copied
// as it stands rather than followed by an empty line.
void takeLineEndAfterCut(FileSystem& files, OpenLog& log, LineBytes& line) {
    skipTextEndMarks(files, log, line);
    if (nextByteIs(log, CARRIAGE_RETURN) && crEndsLine(log, line)) {
        ++log.readIndex;
        skipLineFeeds(files, log, line);
    }
}

// After Ctrl-Zs that text stands before on its line: with a CR right behind them they are left
// out, and the line's bytes move up to that CR so that the line stays in one piece. True when
// they end the line instead.
bool endsLineAtTextEndMarks(FileSystem& files, OpenLog& log, LineBytes& line) {
    skipTextEndMarks(files, log, line);
    if (!nextByteIs(log, CARRIAGE_RETURN)) {
        return true;
    }
    char* const buffer = log.buffer->data();
    const std::size_t newStart = log.readIndex - line.length;
    std::memmove(buffer + newStart, buffer + line.start, line.length);
    line.start = newStart;
    return false;
}

LogLine lineIn(OpenLog& log, const LineBytes& line) {
    return {.bytes = log.buffer->data() + line.start, .length = line.length};
}

// As if a whole block had been read and used up, so that the first look reads one; and on past
// the Ctrl-Zs at the start.
void startReading(FileSystem& files, OpenLog& log) {
    log.readIndex = log.dataEnd = log.buffer->size();
    LineBytes nothing{.start = log.readIndex};
    skipTextEndMarks(files, log, nothing);
}

// Reads an open file as the log is read, from its start, with its reads at the location.
OpenLog readFromStart(FileSystem& files, FileHandle file, Location location) {
    OpenLog reader{.file = file,
                   .buffer = withMemoryCheck(
                       location, [] { return std::make_unique_for_overwrite<LogBuffer>(); }),
                   .readLocation = location};
    reader.size = files.seekToEnd(file, location);
    files.seek(file, 0, location);
    startReading(files, reader);
    return reader;
}

// Whether the leftover holds a line that the log does not. Both are read line by line, side by
// side: a line of the leftover is held where the log's line in its place is the same, marked or
// not, and its last line also where it is the beginning of the log's, as in a copy cut short.
// From the first line that is not, the leftover goes its own way. Both files are left where they
// were read from before.
bool holdsLinesTheLogLacks(FileSystem& files, FileHandle leftover, const OpenLog& log) {
    OpenLog mine = readFromStart(files, leftover, Location::LeftoverRead);
    OpenLog logs = readFromStart(files, log.file, Location::LeftoverRead);
    bool lacks = false;
    while (!lacks && !isLogAtEnd(mine)) {
        const LogLine line = readLogLine(files, mine);
        lacks = isLogAtEnd(logs) ||
                !isLineMarkedOrNot(line.text(), readLogLine(files, logs).text(), isLogAtEnd(mine));
    }
    files.seek(log.file, log.bytesRead, Location::LeftoverRead);
    files.seek(leftover, 0, Location::LeftoverRead);
    return lacks;
}

// The temporary log's name with its $$$ made the kept name of the number.
std::string keptName(std::string_view path, std::size_t number) {
    std::string name(path.substr(0, path.size() - TEMPORARY_SUFFIX.size()));
    name += '$';
    name += static_cast<char>('0' + number / 10);
    name += static_cast<char>('0' + number % 10);
    return name;
}

// Opens the temporary log's name for the copy and holds it as the run's own, as it is.
FileHandle openOwnCopy(FileSystem& files, std::string_view path, const OpenLog& log) {
    const FileHandle file = files.openTemporary(path, Location::TemporaryLogCreate);
    // A copy that another run is writing is that run's, and must not be emptied under it.
    files.holdAsOwnCopy(file, Location::TemporaryLogLock);
    files.refuseUnlessSolePlainFile(file, log.file, Location::TemporaryLogCheck);
    return file;
}

}  // namespace

OpenLog openLog(FileSystem& files, std::string_view path, LogUse use) {
    if (path.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::LogOpen);
    }
    OpenLog log{.file = files.openForReading(path, Location::LogOpen), .buffer = {}};
    log.buffer = withMemoryCheck(Location::LogOpen,
                                 [] { return std::make_unique_for_overwrite<LogBuffer>(); });
    // Before anything else is opened, so that what the log names is reached with its owner's
    // rights only, and before anything is read, so that nothing read can be changed unseen.
    files.actAsOwnerOf(log.file, Location::OwnerIdentity);
    if (use == LogUse::Replace) {
        files.lockAgainstOtherRuns(log.file, Location::LogLock);
        files.watchForWriters(log.file, Location::LogWatch);
    }
    log.versionAtOpen = files.versionOf(log.file, Location::LogVersionAtOpen);
    log.size = files.seekToEnd(log.file, Location::LogSeekEnd);
    files.seek(log.file, 0, Location::LogSeekStart);
    startReading(files, log);
    return log;
}

OpenTemporaryLog createTemporaryLog(FileSystem& files, std::string_view path, const OpenLog& log,
                                    const std::function<void(std::string_view)>& keptAside) {
    if (path.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::TemporaryLogCreate);
    }
    // Opened as it is and checked before it is emptied: a stale name that leads to another file
    // must never have that file emptied and then turned into the log.
    FileHandle file = openOwnCopy(files, path, log);
    std::unique_ptr<CopyBuffer> buffer = withMemoryCheck(
        Location::TemporaryLogCreate, [] { return std::make_unique_for_overwrite<CopyBuffer>(); });
    // A leftover may be the old log of a run cut short right after its swap, into which a board
    // that had opened the log just before wrote a late line: emptied, that line would be in no
    // file at all.
    if (files.versionOf(file, Location::LeftoverRead).size > 0 &&
        holdsLinesTheLogLacks(files, file, log)) {
        std::size_t number = 1;
        std::string kept = keptName(path, number);
        while (!files.keepUnder(file, path, kept, Location::LeftoverKeep)) {
            if (++number > KEPT_NAMES) {
                raiseFailure(FailureNumber::InternalError, Location::LeftoverKeep,
                             Cause::NoNameToKeep, {});
            }
            kept = keptName(path, number);
        }
        files.close(file, Location::LeftoverKeep);
        if (keptAside) {
            keptAside(kept);
        }
        file = openOwnCopy(files, path, log);
    }
    files.makeEmpty(file, Location::TemporaryLogEmpty);
    return {.file = file, .buffer = std::move(buffer)};
}

void completeTemporaryLog(FileSystem& files, OpenTemporaryLog& temporaryLog, const OpenLog& log) {
    writeBufferedLines(files, temporaryLog);
    // Only now, so that a copy that a failure leaves behind never grants more than the run needs.
    files.matchPermissions(temporaryLog.file, log.file, Location::TemporaryLogPermissions);
}

bool isLogAtEnd(const OpenLog& log) {
    return log.readIndex == log.dataEnd &&
           (log.dataEnd < log.buffer->size() || log.bytesRead >= log.size);
}

LogLine readLogLine(FileSystem& files, OpenLog& log) {
    LineBytes line{.start = log.readIndex};
    // A block used up, where a look cannot tell whether the log goes on: without a line behind it,
    // the log became shorter than its size while it was read.
    if (log.readIndex == log.dataEnd) {
        skipTextEndMarks(files, log, line);
        if (log.readIndex == log.dataEnd) {
            raiseFailure(FailureNumber::InputPastEndOfFile, Location::LogLineRead);
        }
        line.start = log.readIndex;
    }
    while (true) {
        // The line's bytes so far run up to the next byte to read.
        const std::size_t stop = findLineStop(log.buffer->data(), log.readIndex,
                                              std::min(log.dataEnd, line.start + MAX_LINE_LENGTH));
        log.readIndex = stop;
        line.length = stop - line.start;
        if (line.length == MAX_LINE_LENGTH) {
            takeLineEndAfterCut(files, log, line);
            return lineIn(log, line);
        }
        if (stop == log.dataEnd) {
            if (!readNextBlock(files, log, line)) {
                return lineIn(log, line);
            }
        } else if ((*log.buffer)[stop] == CARRIAGE_RETURN) {
            ++log.readIndex;
            if (crEndsLine(log, line)) {
                skipLineFeeds(files, log, line);
                return lineIn(log, line);
            }
        } else if (endsLineAtTextEndMarks(files, log, line)) {
            return lineIn(log, line);
        }
    }
}

void writeLogLine(FileSystem& files, OpenTemporaryLog& temporaryLog, const LogLine& line) {
    if (COPY_BUFFER_SIZE - temporaryLog.buffered < line.length + LINE_END.size()) {
        writeBufferedLines(files, temporaryLog);
    }
    CopyBuffer& buffer = *temporaryLog.buffer;
    const std::size_t lineEnd = temporaryLog.buffered + line.length;
    std::memcpy(buffer.bytes.data() + temporaryLog.buffered, line.bytes, line.length);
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
