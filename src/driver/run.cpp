#include "driver/run.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "driver/report_failure.h"
#include "driver/usage_screen.h"
#include "failure/memory_check.h"
#include "log/log_lines.h"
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
    std::string temporaryPath;
    OpenLog log;                   // whose buffer holds the line's bytes
    LogLine line;                  // the line being handled
    std::uint64_t lineNumber = 0;  // its number in the log, from 1; each piece of a cut line counts
    int status = SUCCESS_STATUS;   // the failure number of the first record that failed, if any
};

FailureNames namesOf(std::string_view logPath, const RunState& state) {
    return {.log = logPath,
            .temporaryLog = state.temporaryPath,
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

// Checked before anything is opened, so that a name the rename could not take touches nothing.
void nameTheTemporaryLog(std::string_view logPath, RunState& state) {
    state.temporaryPath =
        withMemoryCheck(Location::TemporaryLogName, [&] { return temporaryLogName(logPath); });
    if (logPath.size() > MAX_NAME_LENGTH || state.temporaryPath.size() > MAX_NAME_LENGTH) {
        raiseFailure(FailureNumber::BadFileName, Location::NameLength);
    }
}

// A log named like OPUS.$$$, or a temporary name linked to the log, would have the log emptied by
// the create of the copy.
void refuseATemporaryLogThatIsTheLog(FileSystem& files, const RunState& state) {
    if (files.isSameFile(state.log.file, state.temporaryPath, Location::TemporaryLogIdentity)) {
        raiseFailure(FailureNumber::PathFileAccessError, Location::TemporaryLogIdentity,
                     Cause::TheLogItself, {});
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
    nameTheTemporaryLog(logPath, state);
    state.log = openLog(files, logPath, LogUse::Look);
    refuseATemporaryLogThatIsTheLog(files, state);
    while (!isLogAtEnd(state.log)) {
        state.line = readLogLine(files, state.log);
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
// copy marks is on the medium with its new date.
void processLog(std::string_view logPath, FileSystem& files, Console& console,
                const RunOptions& options, RunState& state) {
    nameTheTemporaryLog(logPath, state);
    const std::string& temporaryPath = state.temporaryPath;
    // Before the log is opened: a run on another log that shares the temporary log would break
    // this run's hold on its copy, and a second run on this log finds the marks of the first.
    files.takeTurn(
        temporaryPath, TURN_BOUND,
        [&] { console.showNote(std::string(WAITING_NOTE) + temporaryPath); }, Location::FolderTurn);
    state.log = openLog(files, logPath);
    OpenLog& log = state.log;
    refuseATemporaryLogThatIsTheLog(files, state);
    OpenTemporaryLog temporaryLog =
        createTemporaryLog(files, temporaryPath, log, [&](std::string_view kept) {
            std::string note(KEPT_NOTE);
            note.append(kept).append(KEPT_NOTE_WHY).append(logPath);
            console.showNote(note);
        });

    try {
        while (!isLogAtEnd(log)) {
            state.line = readLogLine(files, log);
            ++state.lineNumber;
            if (isUploadRecord(state.line)) {
                markUploadRecord(state.line);
                // The lines before a record are in the copy before its upload is touched: a disk
                // that cannot take them ends the run before the upload is re-dated.
                writeBufferedLines(files, temporaryLog);
                redateRecord(logPath, files, console, options, state);
            }
            writeLogLine(files, temporaryLog, state.line);
        }
    } catch (const Failure&) {
        // The copy keeps every line before the failure, as it would if each line were written
        // at once. A failure to write them came first, and is the one reported.
        writeBufferedLines(files, temporaryLog);
        throw;
    }

    completeTemporaryLog(files, temporaryLog, log);
    // A mark in the copy says that its upload has the date of a run: the uploads' new dates, and
    // the files made for missing ones, reach the medium before the copy does, so that no loss of
    // power leaves a marked record whose upload kept its old date or lost its file. No later run
    // would ever date that upload again.
    files.syncUploads(Location::UploadsSync);
    files.syncToMedium(temporaryLog.file, Location::TemporaryLogSync);
    // Lines that the board appended during the run are not in the copy, and a log put in its
    // place by someone else is not the one copied: keep the log, with the copy beside it.
    if (files.versionOf(logPath, Location::LogVersionBeforeReplace) != log.versionAtOpen) {
        raiseFailure(FailureNumber::InternalError, Location::LogVersionBeforeReplace,
                     Cause::LogChanged, {});
    }
    // Both stay open up to the replacement: the log is held against other runs and writers, and
    // its copy is not left for anyone else to open in between.
    files.replace(temporaryLog.file, temporaryPath, log.file, logPath, Location::LogReplace);
    closeAllFiles(files);
}

}  // namespace

std::string_view commandTextOf(std::string_view commandTail) {
    const std::size_t start = commandTail.find_first_not_of(COMMAND_BLANK);
    return start == std::string_view::npos ? std::string_view{} : commandTail.substr(start);
}

std::string temporaryLogName(std::string_view commandText) {
    const std::size_t dot = commandText.find(NAME_DOT);
    std::string name(commandText.substr(0, dot == std::string_view::npos ? dot : dot + 1));
    if (dot == std::string_view::npos) {
        name += NAME_DOT;
    }
    name += TEMPORARY_SUFFIX;
    return name;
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
