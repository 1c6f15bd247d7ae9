#include "driver/run.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "driver/report_failure.h"
#include "driver/usage_screen.h"
#include "failure/memory_check.h"
#include "log/log_lines.h"
#include "log/log_replacement.h"
#include "log/upload_records.h"
#include "redate/redate.h"

namespace touchlog {
namespace {

constexpr std::string_view VERSION_LINE = "touchlog " TOUCHLOG_VERSION;

// A request only where no file of that name could be meant instead.
bool isRequest(std::string_view commandText, std::span<const std::string_view> requests,
               FileSystem& files) {
    return std::find(requests.begin(), requests.end(), commandText) != requests.end() &&
           !files.exists(commandText, Location::RequestCheck);
}

// What the words before the log's name ask for.
struct RunOptions {
    bool keepGoing = false;
    bool dryRun = false;
};

struct OptionWord {
    std::string_view word;
    bool RunOptions::*flag;
};

constexpr std::array<OptionWord, 2> OPTION_WORDS{{
    {KEEP_GOING_REQUEST, &RunOptions::keepGoing},
    {DRY_RUN_REQUEST, &RunOptions::dryRun},
}};

// Takes the option words off the front of the command text, each only where no file has the
// rest of the text as its whole name, and returns what is left: the log's name.
std::string_view takeOptions(std::string_view text, RunOptions& options, FileSystem& files) {
    while (true) {
        const auto word = std::find_if(OPTION_WORDS.begin(), OPTION_WORDS.end(), [&](auto& o) {
            return text == o.word ||
                   (text.starts_with(o.word) && text.substr(o.word.size()).starts_with(' '));
        });
        if (word == OPTION_WORDS.end() || files.exists(text, Location::RequestCheck)) {
            return text;
        }
        options.*(word->flag) = true;
        text = commandTextOf(text.substr(word->word.size()));
    }
}

// What the run works on, kept where the report of a failure can still read it.
struct RunState {
    Replacement replacement;       // whose log's buffer holds the line's bytes
    LogLine line;                  // the line being handled
    std::uint64_t lineNumber = 0;  // its number in the log, from 1; each piece of a cut line counts
    int status = SUCCESS_STATUS;   // the failure number of the first record that failed, if any
};

FailureNames namesOf(std::string_view logPath, const RunState& state) {
    return {.log = logPath,
            .temporaryLog = state.replacement.temporaryPath,
            .upload = uploadFileName(state.line),
            .uploadLine = state.lineNumber};
}

// A failure of one record's upload: its name, its look, open, read, seek, write or close. Not one
// of memory, which the next record would meet too, nor a program's open of the log or its copy,
// which the host reports at whatever step comes next.
bool isUploadsAlone(const Failure& failure) {
    const bool atUpload =
        failure.location >= Location::UploadOpen && failure.location <= Location::UploadClose;
    return atUpload && failure.number != FailureNumber::OutOfMemory &&
           failure.number != FailureNumber::OutOfStringSpace &&
           failure.cause != Cause::WriterArrived;
}

// Notes a record's failure that the run goes past: the first one is the run's exit status.
void noteRecordFailure(const Failure& failure, std::string_view logPath, RunState& state,
                       Console& console) {
    showFailure(failure, namesOf(logPath, state), console);
    if (state.status == SUCCESS_STATUS) {
        state.status = static_cast<int>(failure.number);
    }
}

// Re-dates the upload of the marked record. With --keep-going, a failure of the upload alone is
// reported, the record left unmarked for the next run, and the run goes on.
void redateRecord(std::string_view logPath, FileSystem& files, Console& console,
                  const RunOptions& options, RunState& state) {
    try {
        redateFile(files, uploadFileName(state.line));
    } catch (const Failure& failure) {
        if (!options.keepGoing || !isUploadsAlone(failure)) {
            throw;
        }
        unmarkUploadRecord(state.line);
        noteRecordFailure(failure, logPath, state, console);
    }
}

// What a dry run says of one record: what a run would do with its upload, or the failure that it
// would meet there, by number and meaning.
std::string lookAtRecord(FileSystem& files, RunState& state) {
    const std::string_view name = uploadFileName(state.line);
    try {
        if (name.empty()) {
            raiseFailure(FailureNumber::BadFileName, Location::UploadOpen);
        }
        switch (files.lookAtUpload(name, Location::UploadOpen)) {
            case UploadLook::Redate:
                return std::string(DRY_RUN_REDATE);
            case UploadLook::CreateEmpty:
                return std::string(DRY_RUN_CREATE);
            case UploadLook::RunFile:
                return std::string(DRY_RUN_RUN_FILE);
        }
        return {};
    } catch (const Failure& failure) {
        if (!isUploadsAlone(failure)) {
            throw;
        }
        if (state.status == SUCCESS_STATUS) {
            state.status = static_cast<int>(failure.number);
        }
        return std::to_string(static_cast<int>(failure.number)) + " " + failureWords(failure);
    }
}

// A dry run: the log read and each new record's upload looked at as a run would, one line of
// standard output a record. Nothing is made, written, dated or held.
void lookAtLog(std::string_view logPath, FileSystem& files, Console& console, RunState& state) {
    openLogToLook(files, logPath, state.replacement);
    OpenLog& log = state.replacement.log;
    while (!isLogAtEnd(log)) {
        state.line = readLogLine(files, log);
        ++state.lineNumber;
        if (isUploadRecord(state.line)) {
            const std::string verdict = lookAtRecord(files, state);
            withMemoryCheck(Location::DryRunOutput, [&] {
                std::string line(DRY_RUN_LINE_START);
                line += std::to_string(state.lineNumber);
                const std::string_view name = uploadFileName(state.line);
                if (!name.empty()) {
                    line += DRY_RUN_SEPARATOR;
                    line += shownName(name);
                }
                line += DRY_RUN_SEPARATOR;
                line += verdict;
                console.writeOutputLine(line, Location::DryRunOutput);
            });
        }
    }
    closeAllFiles(files);
}

// The log is only ever replaced whole, by a complete copy that is already on the medium, so a
// failure anywhere leaves either the old log or the new one; and only once every upload that the
// copy marks is on the medium with its new date (see log_replacement.h).
void processLog(std::string_view logPath, FileSystem& files, Console& console,
                const RunOptions& options, RunState& state) {
    Replacement& replacement = state.replacement;
    nameTemporaryLog(logPath, replacement);
    const ReplacementNotes notes{
        .waiting = [&] { console.showNote(std::string(WAITING_NOTE) + replacement.temporaryPath); },
        .keptAside =
            [&](std::string_view kept) {
                std::string note(KEPT_NOTE);
                note.append(kept).append(KEPT_NOTE_WHY).append(logPath);
                console.showNote(note);
            },
    };
    openReplacement(files, logPath, replacement, notes);
    try {
        while (!isLogAtEnd(replacement.log)) {
            state.line = readLogLine(files, replacement.log);
            ++state.lineNumber;
            if (isUploadRecord(state.line)) {
                markUploadRecord(state.line);
                writeBufferedLines(files, replacement.copy);
                redateRecord(logPath, files, console, options, state);
            }
            writeLogLine(files, replacement.copy, state.line);
        }
    } catch (const Failure&) {
        // A failure to write what the copy lacks came first, and is the one reported.
        keepCopyWhole(files, replacement);
        throw;
    }
    finishReplacement(files, logPath, replacement);
}

}  // namespace

std::string_view commandTextOf(std::string_view commandTail) {
    const std::size_t start = commandTail.find_first_not_of(COMMAND_BLANK);
    return start == std::string_view::npos ? std::string_view{} : commandTail.substr(start);
}

int runTouchlog(std::string_view commandTail, FileSystem& files, Console& console) {
    int status = SUCCESS_STATUS;
    std::string_view logPath = commandTextOf(commandTail);
    RunState state;
    try {
        RunOptions options;
        logPath = takeOptions(logPath, options, files);
        if (logPath.empty() || isRequest(logPath, HELP_REQUESTS, files)) {
            showUsageScreen(console);
        } else if (isRequest(logPath, std::span(&VERSION_REQUEST, 1), files)) {
            console.writeOutputLine(VERSION_LINE, Location::VersionOutput);
        } else if (options.dryRun) {
            lookAtLog(logPath, files, console, state);
        } else {
            processLog(logPath, files, console, options, state);
        }
        status = state.status;
    } catch (const Failure& failure) {
        status = reportFailure(failure, namesOf(logPath, state), files, console);
    }
    console.endOutput();
    return status;
}

}  // namespace touchlog
