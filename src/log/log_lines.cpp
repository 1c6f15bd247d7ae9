#include "log/log_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "failure/memory_check.h"

namespace touchlog {
namespace {

constexpr std::size_t BLOCK_START = CARRY_ROOM;

// The bytes of the line being read, in the log's buffer: a line always lies in one piece there.
struct LineBytes {
    std::size_t start;
    std::size_t length = 0;
};

// The index of the first CR or Ctrl-Z from `first` on, or `last` when there is none before it.
// Each byte of a line's text is looked at here once, for both at the same time, and sixteen
// bytes at a time where the processor can.
#if defined(__SSE2__)
bool isLineStop(char byte) {
    return byte == CARRIAGE_RETURN || byte == TEXT_END_MARK;
}

std::size_t findLineStop(const char* buffer, std::size_t first, std::size_t last) {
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
    return static_cast<std::size_t>(std::find_if(buffer + first, buffer + last, isLineStop) -
                                    buffer);
}
#else
// Without a vector unit that the compiler knows of, the C library's memchr is the fastest scan at
// hand (on DOS, the 386's REPNE SCASB): once for the CR, then once for a Ctrl-Z before it.
std::size_t findLineStop(const char* buffer, std::size_t first, std::size_t last) {
    const char* const from = buffer + first;
    const auto* const lineEnd =
        static_cast<const char*>(std::memchr(from, CARRIAGE_RETURN, last - first));
    const std::size_t stop = lineEnd == nullptr ? last : static_cast<std::size_t>(lineEnd - buffer);
    const auto* const mark =
        static_cast<const char*>(std::memchr(from, TEXT_END_MARK, stop - first));
    return mark == nullptr ? stop : static_cast<std::size_t>(mark - buffer);
}
#endif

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

}  // namespace

OpenLog textReaderOf(FileHandle file, Location takenAt, Location reads) {
    return {.file = file,
            .buffer = withMemoryCheck(takenAt,
                                      [] { return std::make_unique_for_overwrite<LogBuffer>(); }),
            .readLocation = reads};
}

// As if a whole block had been read and used up, so that the first look reads one.
void startReading(FileSystem& files, OpenLog& reader, std::uint64_t size) {
    reader.size = size;
    reader.bytesRead = 0;
    reader.readIndex = reader.dataEnd = reader.buffer->size();
    LineBytes nothing{.start = reader.readIndex};
    skipTextEndMarks(files, reader, nothing);
}

OpenTemporaryLog bufferedCopy(FileHandle file, Location location) {
    return {.file = file, .buffer = withMemoryCheck(location, [] {
                              return std::make_unique_for_overwrite<CopyBuffer>();
                          })};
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
    if (!hasRoomFor(temporaryLog, line)) {
        writeBufferedLines(files, temporaryLog);
    }
    bufferLogLine(temporaryLog, line, false);
}

std::size_t bufferLogLine(OpenTemporaryLog& temporaryLog, const LogLine& line, bool waits) {
    CopyBuffer& buffer = *temporaryLog.buffer;
    if (temporaryLog.bufferedLines == 0) {
        temporaryLog.bufferStart = temporaryLog.handedOver;  // a block begins
    }
    const std::size_t lineEnd = temporaryLog.buffered + line.length;
    std::copy_n(line.bytes, line.length, buffer.bytes.begin() + temporaryLog.buffered);
    std::copy(LINE_END.begin(), LINE_END.end(), buffer.bytes.begin() + lineEnd);
    const std::size_t index = temporaryLog.bufferedLines++;
    buffer.lineEnds[index] = static_cast<std::uint32_t>(lineEnd);
    if (waits) {
        buffer.waitingLines[temporaryLog.waiting++] = static_cast<std::uint32_t>(index);
    }
    temporaryLog.buffered = lineEnd + LINE_END.size();
    return index;
}

namespace {

std::size_t lineStart(const CopyBuffer& buffer, std::size_t index) {
    return index == 0 ? 0 : buffer.lineEnds[index - 1] + LINE_END.size();
}

}  // namespace

LogLine bufferedLine(const OpenTemporaryLog& temporaryLog, std::size_t index) {
    CopyBuffer& buffer = *temporaryLog.buffer;
    const std::size_t start = lineStart(buffer, index);
    return {.bytes = buffer.bytes.data() + start, .length = buffer.lineEnds[index] - start};
}

std::uint64_t fileOffsetOf(const OpenTemporaryLog& temporaryLog, std::size_t index) {
    return temporaryLog.bufferStart + lineStart(*temporaryLog.buffer, index);
}

void writeBufferedLines(FileSystem& files, OpenTemporaryLog& temporaryLog) {
    // Emptied before the write: after a failure nothing of it is written again on the way out.
    // Its lines stay where they are, and where they went in the file, for the work that waits
    // for them.
    const std::size_t buffered = std::exchange(temporaryLog.buffered, 0);
    temporaryLog.handedOver += buffered;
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
