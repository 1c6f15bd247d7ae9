// The log as DOS text: lines ended by CR LF, a Ctrl-Z ending the text. The reader takes looser
// text than that and the writer always ends a line with CR LF, so the copy is clean DOS text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/file_system.h"

namespace touchlog {

constexpr std::size_t MAX_LINE_LENGTH = 255;
constexpr std::size_t READ_BLOCK_SIZE = 128;
constexpr char TEXT_END_MARK = '\x1A';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char LINE_FEED = '\n';
constexpr std::string_view LINE_END = "\r\n";

/// One line of the log without its line end: 0 to 255 bytes, never a Ctrl-Z.
struct LogLine {
    std::array<char, MAX_LINE_LENGTH> bytes;
    std::size_t length = 0;

    std::string_view text() const { return {bytes.data(), length}; }
};

/// The log, open for reading, with the block of it that was read last. Whenever a read brought
/// fewer bytes than a whole block, a Ctrl-Z stands right behind them, so the reader never looks
/// past the data it has.
struct OpenLog {
    FileHandle file;
    std::array<char, READ_BLOCK_SIZE> block;
    std::size_t readIndex = 0;  // READ_BLOCK_SIZE when the block is used up
    std::uint64_t bytesRead = 0;
    std::uint64_t size = 0;
    FileVersion versionAtOpen{};  // taken before the size, so no change after it goes unseen
};

struct OpenTemporaryLog {
    FileHandle file;
};

/// Opens an existing log for reading and holds it for the run: with the rights of its owner
/// where the superuser runs touchlog, against a second run, and, where the host can, against
/// programs that would write to it meanwhile. Then notes its version and reads its first block.
OpenLog openLog(FileSystem& files, std::string_view path);

/// Makes the temporary log, an empty file of the run's own, and opens it for writing. An existing
/// plain file of that name is emptied; anything else there (a link, a file with other names, a
/// folder, another run's copy) is refused and left alone.
OpenTemporaryLog createTemporaryLog(FileSystem& files, std::string_view path, const OpenLog& log);

/// Gives the complete temporary log the log's permissions and puts every byte of it on the medium.
void finishTemporaryLog(FileSystem& files, const OpenTemporaryLog& temporaryLog,
                        const OpenLog& log);

/// True when no line is left before the end of the text. Asks the file system nothing.
bool isLogAtEnd(const OpenLog& log);

/// Reads the next line. A line that reaches 255 bytes before its end is cut there, and the rest
/// of it comes back from the next calls. Throws failure 62 when the log is at its end.
LogLine readLogLine(FileSystem& files, OpenLog& log);

/// Appends the line and CR LF to the temporary log; both are with the file system on return.
void writeLogLine(FileSystem& files, const OpenTemporaryLog& temporaryLog, const LogLine& line);

/// Closes every open file; throws the last refusal once all of them are closed.
void closeAllFiles(FileSystem& files);

}  // namespace touchlog
