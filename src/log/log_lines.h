// The log as DOS text: lines ended by CR LF, Ctrl-Zs never part of the text. The reader takes
// looser text than that and the writer always ends a line with CR LF, so the copy is clean DOS
// text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/file_system.h"
#include "host/host_sizes.h"

namespace touchlog {

constexpr std::size_t MAX_LINE_LENGTH = 255;
// The log is read in blocks of READ_BLOCK_SIZE and the copy written through a buffer of
// COPY_BUFFER_SIZE, the sizes that the host chose for its memory.
constexpr char TEXT_END_MARK = '\x1A';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char LINE_FEED = '\n';
constexpr std::string_view LINE_END = "\r\n";

/// One line of the log without its line end: 0 to 255 bytes, never a Ctrl-Z. The bytes are the
/// log's own, read in place: they may be marked there, and they stay as they are until the next
/// line is read.
struct LogLine {
    char* bytes = nullptr;
    std::size_t length = 0;

    std::string_view text() const { return {bytes, length}; }
};

/// Room for one line, then one block of the log. A line that the end of a block cuts short is
/// carried into that room, right before the next block's bytes, and so is read in one piece like
/// any other.
constexpr std::size_t CARRY_ROOM = MAX_LINE_LENGTH;
using LogBuffer = std::array<char, CARRY_ROOM + READ_BLOCK_SIZE>;

/// The log, open for reading, with the block of it that was read last. Between two lines the next
/// byte to read is never a Ctrl-Z: the reader has already left out those that end no line, so a
/// look at the block tells whether another line follows. The buffer is not on the stack, which a
/// limit on the address space may keep from growing: it is taken when the log is opened, where
/// running out of it is a failure.
struct OpenLog {
    FileHandle file{};
    std::unique_ptr<LogBuffer> buffer;
    std::size_t readIndex = 0;  // the next byte to read
    std::size_t dataEnd = 0;    // the end of the last read's bytes; short of the buffer's end
                                // when that read brought less than a block, as at the file's end
    std::uint64_t bytesRead = 0;
    std::uint64_t size = 0;
    Location readLocation = Location::LogRead;  // of its reads
};

/// The lines of the copy that are not yet with the file system: whole lines, each with its CR LF,
/// and the offset of each CR LF, so that a write that stops anywhere in them is reported as the
/// step that wrote that byte; and which of them have work waiting for them, by their index.
/// Once handed to the file system, they stay there until the next line is buffered.
struct CopyBuffer {
    std::array<char, COPY_BUFFER_SIZE> bytes;
    std::array<std::uint32_t, COPY_BUFFER_SIZE / LINE_END.size()> lineEnds;
    std::array<std::uint32_t, MAX_WAITING_LINES> waitingLines;
};

/// The temporary log, open for writing, with its buffer, which like the log's block is taken
/// when the file is opened.
struct OpenTemporaryLog {
    FileHandle file;
    std::unique_ptr<CopyBuffer> buffer;
    std::size_t buffered = 0;       // bytes
    std::size_t bufferedLines = 0;  // line ends
    std::size_t waiting = 0;        // lines with work waiting
    std::uint64_t bufferStart = 0;  // where the buffer's first line goes in the file
    std::uint64_t handedOver = 0;   // bytes handed to the file system, in all
};

/// A reader of the open file as DOS text, with its reads at `reads`; its buffer is taken now, where
/// running out of memory is failure 14 at `takenAt`. Reads nothing yet.
OpenLog textReaderOf(FileHandle file, Location takenAt, Location reads);

/// Begins to read, from the file's position, a file of `size` bytes: on past any Ctrl-Zs at its
/// start, so that isLogAtEnd tells whether a line follows.
void startReading(FileSystem& files, OpenLog& reader, std::uint64_t size);

/// Opens the temporary log's buffer, for the open file that is to be its copy. Out of memory is
/// failure 14 at the location.
OpenTemporaryLog bufferedCopy(FileHandle file, Location location);

/// True when no line is left before the end of the text. Asks the file system nothing.
bool isLogAtEnd(const OpenLog& log);

/// Reads the next line. A line that reaches 255 bytes before its end is cut there, and the rest
/// of it comes back from the next calls. A Ctrl-Z is never part of a line: one that text stands
/// before on its line, with no CR right behind it (nor behind the Ctrl-Zs that follow it), ends
/// that line; any other is left out as if it were not there. Throws failure 62 when the log is
/// at its end.
LogLine readLogLine(FileSystem& files, OpenLog& log);

/// Appends the line and CR LF to the temporary log. They stay in its buffer until it is full or
/// writeBufferedLines is called, which the run does at the end and on the way out after a
/// failure: the temporary log then holds what a write of each line's text and one of its CR LF,
/// made at once, would have left in it.
void writeLogLine(FileSystem& files, OpenTemporaryLog& temporaryLog, const LogLine& line);

/// Whether the buffer has room for the line and its CR LF.
inline bool hasRoomFor(const OpenTemporaryLog& temporaryLog, const LogLine& line) {
    return COPY_BUFFER_SIZE - temporaryLog.buffered >= line.length + LINE_END.size();
}

/// Appends the line and CR LF to the buffer, which has room for them, and returns the line's
/// index there; with `waits`, notes it among the lines with work waiting, for which there is
/// room too (fewer than MAX_WAITING_LINES).
std::size_t bufferLogLine(OpenTemporaryLog& temporaryLog, const LogLine& line, bool waits);

/// The line of that index in the buffer, without its line end, and where it begins in the file:
/// before its block is handed to the file system and after, until the next line is buffered.
LogLine bufferedLine(const OpenTemporaryLog& temporaryLog, std::size_t index);
std::uint64_t fileOffsetOf(const OpenTemporaryLog& temporaryLog, std::size_t index);

/// Hands every buffered line to the file system. A write that stops early fails at the location
/// of the first byte that it did not write, 10 in a line's text and 11 in its CR LF: with 61 for
/// a disk that took nothing more, with the system's own number for any other refusal. The buffer
/// is empty afterwards, also after a failure, and its lines stay readable by index.
void writeBufferedLines(FileSystem& files, OpenTemporaryLog& temporaryLog);

/// Closes every open file; throws the last refusal once all of them are closed.
void closeAllFiles(FileSystem& files);

}  // namespace touchlog
