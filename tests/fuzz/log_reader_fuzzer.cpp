// Any bytes as a log: the reader and the run never crash, the lines are those that a plain reading
// of the rules of DOS text, one byte at a time, finds, the run's new log is those lines with every
// new record marked, and a disk that fills anywhere stops the copy where one write of each line's
// text and one of its CR LF would have stopped (a record whose work failed marked there still,
// as its block was written before the work that the full disk kept from being done). The run is
// touchlog's own, on the fake file system. A rule broken aborts, so the fuzzer keeps the input
// that broke it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "fake_file_system.h"
#include "log/log_lines.h"
#include "log/upload_records.h"

namespace {

using namespace touchlog;

// A rule broken ends the run, saying which, so that a crash found names its rule.
void require(bool rule, int line = __builtin_LINE()) {
    if (!rule) {
        std::fprintf(stderr, "log_reader_fuzzer.cpp:%d: a rule does not hold\n", line);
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

// The lines as the reader delivers them, one after the other.
std::vector<std::string> linesAsRead(const std::string& log) {
    testing::FakeFileSystem files;
    files.files["LOG"].bytes = log;
    const FileHandle file = files.openForReading("LOG", Location::LogOpen);
    OpenLog reader = textReaderOf(file, Location::LogOpen, Location::LogRead);
    startReading(files, reader, log.size());
    std::vector<std::string> lines;
    while (!isLogAtEnd(reader)) {
        const LogLine line = readLogLine(files, reader);
        require(line.length <= MAX_LINE_LENGTH);
        require(line.text().find(TEXT_END_MARK) == std::string_view::npos);
        lines.emplace_back(line.text());
    }
    return lines;
}

// The log that a run makes of those lines, and for each of its bytes whether it belongs to a CR LF.
// A new record is marked, but for one without a name (nothing from column 29 on, or a NUL there,
// where a name's text ends), whose upload fails with 64 and which --keep-going leaves unmarked
// for the next run.
struct Copied {
    std::string copy;
    std::vector<bool> end;
    std::vector<std::size_t> namelessMarks;  // where the mark of each record without a name lies
    bool nameless = false;                   // a record without a name was met
    bool marks = false;                      // a record with a name was met, and is marked
};

Copied copyOf(const std::vector<std::string>& lines) {
    Copied copied;
    for (std::string line : lines) {
        const bool record =
            line.size() >= MARKER_COLUMN - 1 + UPLOAD_MARKER.size() &&
            std::string_view(line).substr(MARKER_COLUMN - 1, UPLOAD_MARKER.size()) == UPLOAD_MARKER;
        if (record && (line.size() < FILE_NAME_COLUMN || line[FILE_NAME_COLUMN - 1] == '\0')) {
            copied.nameless = true;
            copied.namelessMarks.push_back(copied.copy.size() + HANDLED_MARK_COLUMN - 1);
        } else if (record) {
            line[HANDLED_MARK_COLUMN - 1] = HANDLED_MARK;
            copied.marks = true;
        }
        copied.copy += line + std::string(LINE_END);
        copied.end.insert(copied.end.end(), line.size(), false);
        copied.end.insert(copied.end.end(), LINE_END.size(), true);
    }
    return copied;
}

struct Ran {
    int status;
    testing::FakeFileSystem files;
    testing::FakeConsole console;
};

// touchlog's run on the log, with a medium of that much room where one is given.
Ran runOn(const std::string& log, std::optional<std::size_t> space) {
    Ran ran{0, {}, {}};
    ran.files.files["LOG"].bytes = log;
    if (space) {
        ran.files.limitSpace(*space);
    }
    ran.status = runTouchlog("--keep-going LOG", ran.files, ran.console);
    return ran;
}

// Whether the screen shows the failure line of that number and location.
bool shows(const testing::FakeConsole& console, const std::string& failureLine) {
    return std::any_of(console.rows.begin(), console.rows.end(),
                       [&](const std::string& row) { return row.starts_with(failureLine); });
}

// Reads the log, runs touchlog on it and checks both, then runs it again on a disk with room
// for only part of the new log.
void checkLog(const std::string& log, std::size_t seed) {
    const std::vector<std::string> lines = linesAsRead(log);
    require(lines == linesByTheRules(log));
    std::string together;
    for (const std::string& line : lines) {
        together += line;
    }
    requireOnlyLineEndsDropped(log, together);

    const Copied copied = copyOf(lines);
    const Ran ran = runOn(log, std::nullopt);
    require(ran.status == (copied.nameless ? static_cast<int>(FailureNumber::BadFileName) : 0));
    require(ran.files.files.at("LOG").bytes == copied.copy);
    require(!ran.files.files.contains("LOG.$$$"));
    const std::size_t reads =
        std::count_if(ran.files.calls.begin(), ran.files.calls.end(),
                      [](const std::string& call) { return call.starts_with("read LOG "); });
    // A copy that marks nothing and has the log's size is compared with the log, block by block,
    // up to the block of the first byte that differs; one that holds exactly the log's bytes
    // leaves the log as it is.
    std::size_t comparing = 0;
    if (!copied.marks && copied.copy.size() == log.size() && !log.empty()) {
        const std::size_t differs = static_cast<std::size_t>(
            std::mismatch(log.begin(), log.end(), copied.copy.begin()).first - log.begin());
        comparing = differs == log.size() ? (log.size() + READ_BLOCK_SIZE - 1) / READ_BLOCK_SIZE
                                          : differs / READ_BLOCK_SIZE + 1;
    }
    require(reads == log.size() / READ_BLOCK_SIZE + 1 + comparing);

    const std::size_t space = seed % (copied.copy.size() + 1);
    const Ran full = runOn(log, space);
    if (space == copied.copy.size()) {
        require(full.files.files.at("LOG").bytes == copied.copy);
        return;
    }
    require(full.status == static_cast<int>(FailureNumber::DiskFull));
    require(shows(full.console,
                  copied.end[space] ? "Error 61  at pgm-ctr: 11 " : "Error 61  at pgm-ctr: 10 "));
    std::string fitted = copied.copy.substr(0, space);
    const std::string& kept = full.files.files.at("LOG.$$$").bytes;
    for (const std::size_t mark : copied.namelessMarks) {
        if (mark < kept.size() && kept[mark] == HANDLED_MARK) {
            fitted[mark] = HANDLED_MARK;  // its block written, its work not reached
        }
    }
    require(kept == fitted);
    require(full.files.files.at("LOG").bytes == log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string& log : logsFromInput(input)) {
        checkLog(log, std::hash<std::string_view>{}(input));
    }
    return 0;
}
