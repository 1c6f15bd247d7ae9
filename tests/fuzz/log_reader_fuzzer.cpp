// Any bytes as a log: the reader and the record handling never crash, the copy keeps the rules
// of DOS text, and a disk that fills anywhere stops the copy where one write of each line's text
// and one of its CR LF would have stopped. A rule broken aborts, so the fuzzer keeps the input
// that broke it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/upload_records.h"

namespace {

using namespace touchlog;

void require(bool rule) {
    if (!rule) {
        std::abort();
    }
}

bool isLineEndByte(char c) {
    return c == CARRIAGE_RETURN || c == LINE_FEED;
}

// The lines, put together, are the text before the first Ctrl-Z with only some CRs and LFs
// dropped: every other byte is copied, in order.
void requireOnlyLineEndsDropped(std::string_view text, std::string_view lines) {
    std::size_t j = 0;
    for (const char c : text) {
        if (j < lines.size() && lines[j] == c) {
            ++j;
        } else {
            require(isLineEndByte(c));
        }
    }
    require(j == lines.size());
}

// An input that starts with a Ctrl-Z (which as a log would hold no line at all) stands for the
// rest of it put behind lines of filler, the second byte's value of bytes before the end of the
// first block, so that its lines and line ends meet the block's end at every place.
constexpr std::size_t ACROSS_BLOCKS_HEADER = 2;
std::string logFromInput(std::string_view input) {
    if (input.size() < ACROSS_BLOCKS_HEADER || input[0] != TEXT_END_MARK) {
        return std::string(input);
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
    return log;
}

struct Copied {
    std::string copy;       // what the temporary log holds
    std::string lines;      // the lines as read, put together
    std::vector<bool> end;  // for each byte of the copy: whether it belongs to a CR LF
};

// Reads the log as a run does, checking each line and its record, and copies it.
Copied copyLog(testing::FakeFileSystem& files) {
    OpenLog log = openLog(files, "LOG");
    OpenTemporaryLog temporary = createTemporaryLog(files, "TMP", log);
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
        copied.lines += asRead;
    }
    writeBufferedLines(files, temporary);
    closeAllFiles(files);
    return copied;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string log = logFromInput(input);

    testing::FakeFileSystem files;
    files.files["LOG"].bytes = log;
    const Copied copied = copyLog(files);
    require(files.files["TMP"].bytes == copied.copy);
    requireOnlyLineEndsDropped(std::string_view(log).substr(0, log.find(TEXT_END_MARK)),
                               copied.lines);
    std::size_t reads = 0;
    for (const std::string& call : files.calls) {
        reads += call.starts_with("read LOG") ? 1 : 0;
    }
    require(reads <= log.size() / READ_BLOCK_SIZE + 2);

    // The same copy onto a disk with room for only part of it.
    const std::size_t space = std::hash<std::string_view>{}(input) % (copied.copy.size() + 1);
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
    return 0;
}
