// The log as DOS text: lines ended by CR LF, Ctrl-Zs never part of the text. The reader takes
// looser text than that and the writer always ends a line with CR LF, so the copy is clean DOS
// text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <string_view>

#include "host/file_system.h"

namespace touchlog {

constexpr std::size_t MAX_LINE_LENGTH = 255;
// Large enough that reading and writing cost a few requests per MiB, small enough that the run's
// memory stays the same whatever the size of the log. A file system takes fewer, larger writes at
// a lower cost, where larger reads measured no faster: the copy's buffer is the larger one.
constexpr std::size_t READ_BLOCK_SIZE = 64 * 1024;
constexpr std::size_t COPY_BUFFER_SIZE = 256 * 1024;
constexpr char TEXT_END_MARK = '\x1A';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char LINE_FEED = '\n';
constexpr std::string_view LINE_END = "\r\n";
// What ends the temporary log's name, after the log's name up to its first dot.
constexpr std::string_view TEMPORARY_SUFFIX = "$$$";
// The names that a leftover temporary log with lines of its own is kept under: $01 to $99 in the
// place of $$$, names that no run empties.
constexpr std::size_t KEPT_NAMES = 99;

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
    FileVersion versionAtOpen{};  // taken before the size, so no change after it goes unseen
    Location readLocation = Location::LogRead;  // of its reads
};

/// The lines of the copy that are not yet with the file system: whole lines, each with its CR LF,
/// and the offset of each CR LF, so that a write that stops anywhere in them is reported as the
/// step that wrote that byte.
struct CopyBuffer {
    std::array<char, COPY_BUFFER_SIZE> bytes;
    std::array<std::uint32_t, COPY_BUFFER_SIZE / LINE_END.size()> lineEnds;
};

/// The temporary log, open for writing, with its buffer, which like the log's block is taken
/// when the file is opened.
struct OpenTemporaryLog {
    FileHandle file;
    std::unique_ptr<CopyBuffer> buffer;
    std::size_t buffered = 0;       // bytes
    std::size_t bufferedLines = 0;  // line ends
};

/// What the log is opened for: to be replaced by the run's copy, or only to be looked at by a dry
/// run, which holds nothing against other runs or programs.
enum class LogUse : std::uint8_t { Replace = 1, Look = 2 };

/// Opens an existing log for reading and holds it for the run: with the rights of its owner
/// where the superuser runs touchlog, against a second run, and, where the host can, against
/// programs that would write to it meanwhile. Then notes its version and reads its first block,
/// and on past any Ctrl-Zs at its start.
OpenLog openLog(FileSystem& files, std::string_view path, LogUse use = LogUse::Replace);

/// Makes the temporary log, an empty file of the run's own, and opens it for writing. An existing
/// plain file of that name is emptied when it holds no line that the log lacks (a copy that a
/// failure left, or the old log of a run cut short after its swap); one that does, such as the
/// old log into which a board wrote a late line, is kept aside under the first free name of
/// KEPT_SUFFIXES in the place of $$$, `keptAside` is told its name, and a new temporary log is
/// made. Anything else there (a link, a file with other names, a folder, another run's copy) is
/// refused and left alone.
OpenTemporaryLog createTemporaryLog(FileSystem& files, std::string_view path, const OpenLog& log,
                                    const std::function<void(std::string_view)>& keptAside = {});

/// Hands the rest of the copy to the file system and gives the complete temporary log the log's
/// permissions. Putting it on the medium is the caller's next step.
void completeTemporaryLog(FileSystem& files, OpenTemporaryLog& temporaryLog, const OpenLog& log);

/// True when no line is left before the end of the text. Asks the file system nothing.
bool isLogAtEnd(const OpenLog& log);

/// Reads the next line. A line that reaches 255 bytes before its end is cut there, and the rest
/// of it comes back from the next calls. A Ctrl-Z is never part of a line: one that text stands
/// before on its line, with no CR right behind it (nor behind the Ctrl-Zs that follow it), ends
/// that line; any other is left out as if it were not there. Throws failure 62 when the log is
/// at its end.
LogLine readLogLine(FileSystem& files, OpenLog& log);

/// Appends the line and CR LF to the temporary log. They stay in its buffer until it is full or
/// writeBufferedLines is called, which the run does before an upload is re-dated, at the end and
/// on the way out after a failure: the temporary log then holds what a write of each line's text
/// and one of its CR LF, made at once, would have left in it.
void writeLogLine(FileSystem& files, OpenTemporaryLog& temporaryLog, const LogLine& line);

/// Hands every buffered line to the file system. A write that stops early fails at the location
/// of the first byte that it did not write, 10 in a line's text and 11 in its CR LF: with 61 for
/// a disk that took nothing more, with the system's own number for any other refusal. The buffer
/// is empty afterwards, also after a failure.
void writeBufferedLines(FileSystem& files, OpenTemporaryLog& temporaryLog);

/// Closes every open file; throws the last refusal once all of them are closed.
void closeAllFiles(FileSystem& files);

}  // namespace touchlog
