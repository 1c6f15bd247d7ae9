// Any bytes as a log: the reader and the record handling never crash, the lines are those that
// a plain reading of the rules of DOS text, one byte at a time, finds, and a disk that fills
// anywhere stops the copy where one write of each line's text and one of its CR LF would have
// stopped. A rule broken aborts, so the fuzzer keeps the input that broke it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/log_replacement.h"
#include "log/upload_records.h"

namespace {

using namespace touchlog;

void require(bool rule) {
    if (!rule) {
        std::abort();
    }
}

bool isDroppedByte(char c) {
    return c == CARRIAGE_RETURN || c == LINE_FEED || c == TEXT_END_MARK;
}

// The lines, put together, are the log with every Ctrl-Z and only some CRs and LFs dropped:
// every other byte is copied, in order.
void requireOnlyLineEndsDropped(std::string_view log, std::string_view lines) {
    std::size_t j = 0;
    for (const char c : log) {
        if (j < lines.size() && lines[j] == c) {
            ++j;
        } else {
            require(isDroppedByte(c));
        }
    }
    require(j == lines.size());
}

// The lines of the log by the rules as the manual states them, one byte after the other: a line
// ends at a CR that no LF of its own stands before, and takes the run of LFs behind that CR; it is
// cut at 255 bytes, and a CR right behind the cut (with its LFs) ends the cut line; a run of
// Ctrl-Zs behind text of its line ends that line unless a CR comes right behind the run, and is
// left out, as if it were not there, anywhere else.
std::vector<std::string> linesByTheRules(std::string_view log) {
    enum class After { Text, LineEnd, Cut };
    std::vector<std::string> lines;
    std::string line;
    After after = After::Text;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const char c = log[i];
        if (c == TEXT_END_MARK) {
            std::size_t behind = i;
            while (behind < log.size() && log[behind] == TEXT_END_MARK) {
                ++behind;
            }
            if (!line.empty() && (behind == log.size() || log[behind] != CARRIAGE_RETURN)) {
                lines.push_back(std::exchange(line, {}));
                after = After::Text;
            }
            i = behind - 1;
            continue;
        }
        if (after == After::LineEnd && c == LINE_FEED) {
            continue;
        }
        if (after == After::Cut && c == CARRIAGE_RETURN && lines.back().back() != LINE_FEED) {
            after = After::LineEnd;
            continue;
        }
        after = After::Text;
        if (c == CARRIAGE_RETURN && (line.empty() || line.back() != LINE_FEED)) {
            lines.push_back(std::exchange(line, {}));
            after = After::LineEnd;
            continue;
        }
        line += c;
        if (line.size() == MAX_LINE_LENGTH) {
            lines.push_back(std::exchange(line, {}));
            after = After::Cut;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// An input that starts with a Ctrl-Z also stands for the rest of it put behind lines of filler,
// the second byte's value of bytes before the end of the first block, so that its lines and line
// ends meet the block's end at every place.
constexpr std::size_t ACROSS_BLOCKS_HEADER = 2;
std::vector<std::string> logsFromInput(std::string_view input) {
    std::vector<std::string> logs{std::string(input)};
    if (input.size() < ACROSS_BLOCKS_HEADER || input[0] != TEXT_END_MARK) {
        return logs;
    }
    const std::size_t lead = static_cast<unsigned char>(input[1]);
    // Long lines, few of them: the fuzzer's time goes to the input, not to the filler.
    const std::string fillerLine = std::string(MAX_LINE_LENGTH - 1, 'f') + std::string(LINE_END);
    std::string log;
    while (log.size() + lead < READ_BLOCK_SIZE) {
        log += fillerLine;
    }
    log.resize(READ_BLOCK_SIZE - lead);
    log += input.substr(ACROSS_BLOCKS_HEADER);
    logs.push_back(log);
    return logs;
}

struct Copied {
    std::string copy;                // what the temporary log holds
    std::vector<std::string> lines;  // the lines as read
    std::vector<bool> end;           // for each byte of the copy: whether it belongs to a CR LF
};

// Reads the log as a run does, checking each line and its record, and copies it.
Copied copyLog(testing::FakeFileSystem& files) {
    Replacement replacement{.temporaryPath = "TMP"};
    openReplacement(files, "LOG", replacement, {});
    OpenLog& log = replacement.log;
    OpenTemporaryLog& temporary = replacement.copy;
    Copied copied;
    while (!isLogAtEnd(log)) {
        LogLine line = readLogLine(files, log);
        const std::string asRead(line.text());
        require(asRead.size() <= MAX_LINE_LENGTH);
        require(asRead.find(TEXT_END_MARK) == std::string::npos);
        if (isUploadRecord(line)) {
            markUploadRecord(line);
            require(!isUploadRecord(line));
            std::string expectedMark = asRead;
            expectedMark[HANDLED_MARK_COLUMN - 1] = HANDLED_MARK;
            require(line.text() == expectedMark);
            const std::string_view name = uploadFileName(line);
            require(name == (asRead.size() < FILE_NAME_COLUMN
                                 ? std::string_view{}
                                 : std::string_view(asRead).substr(FILE_NAME_COLUMN - 1)));
        }
        writeLogLine(files, temporary, line);
        copied.copy += std::string(line.text()) + std::string(LINE_END);
        copied.end.insert(copied.end.end(), line.length, false);
        copied.end.insert(copied.end.end(), LINE_END.size(), true);
        copied.lines.push_back(asRead);
    }
    writeBufferedLines(files, temporary);
    closeAllFiles(files);
    return copied;
}

// Copies the log, checks the lines and the copy, then copies it again onto a disk with room for
// only part of the copy.
void checkLog(const std::string& log, std::size_t seed) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = log;
    const Copied copied = copyLog(files);
    require(files.files["TMP"].bytes == copied.copy);
    require(copied.lines == linesByTheRules(log));
    std::string together;
    for (const std::string& line : copied.lines) {
        together += line;
    }
    requireOnlyLineEndsDropped(log, together);
    std::size_t reads = 0;
    for (const std::string& call : files.calls) {
        reads += call.starts_with("read LOG") ? 1 : 0;
    }
    require(reads == log.size() / READ_BLOCK_SIZE + 1);

    const std::size_t space = seed % (copied.copy.size() + 1);
    testing::FakeFileSystem full;
    full.files["LOG"].bytes = log;
    full.limitSpace(space);
    try {
        copyLog(full);
        require(space == copied.copy.size());
    } catch (const Failure& failure) {
        require(space < copied.copy.size());
        require(failure.number == FailureNumber::DiskFull);
        require(failure.location ==
                (copied.end[space] ? Location::LineEndWrite : Location::LineTextWrite));
        require(full.files["TMP"].bytes == copied.copy.substr(0, space));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string& log : logsFromInput(input)) {
        checkLog(log, std::hash<std::string_view>{}(input));
    }
    return 0;
}
