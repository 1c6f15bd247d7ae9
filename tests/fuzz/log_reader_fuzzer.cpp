// Any bytes as a log: the reader and the record handling never crash, and the copy keeps the rules
// of DOS text. A rule broken aborts, so the fuzzer keeps the input that broke it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/upload_records.h"

namespace {

void require(bool rule) {
    if (!rule) {
        std::abort();
    }
}

bool isLineEndByte(char c) {
    return c == touchlog::CARRIAGE_RETURN || c == touchlog::LINE_FEED;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace touchlog;
    testing::FakeFileSystem files;
    std::string& log = files.files["LOG"].bytes;
    log.assign(reinterpret_cast<const char*>(data), size);
    const std::string_view text = std::string_view(log).substr(0, log.find(TEXT_END_MARK));

    OpenLog openedLog = openLog(files, "LOG");
    const OpenTemporaryLog temporary = createTemporaryLog(files, "TMP", openedLog);
    std::string expectedCopy;
    std::string linesRead;
    while (!isLogAtEnd(openedLog)) {
        LogLine line = readLogLine(files, openedLog);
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
        expectedCopy += std::string(line.text()) + std::string(LINE_END);
        linesRead += asRead;
    }
    closeAllFiles(files);
    require(files.files["TMP"].bytes == expectedCopy);
    requireOnlyLineEndsDropped(text, linesRead);

    std::size_t reads = 0;
    for (const std::string& call : files.calls) {
        reads += call.starts_with("read LOG") ? 1 : 0;
    }
    require(reads <= size / READ_BLOCK_SIZE + 2);
    return 0;
}
