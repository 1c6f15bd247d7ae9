#include "driver/run.h"

#include <algorithm>
#include <span>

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

// What the run works on, kept where the report of a failure can still read it.
struct RunState {
    std::string temporaryPath;
    OpenLog log;                   // whose buffer holds the line's bytes
    LogLine line;                  // the line being handled
    std::uint64_t lineNumber = 0;  // its number in the log, from 1; each piece of a cut line counts
};

FailureNames namesOf(std::string_view logPath, const RunState& state) {
    return {.log = logPath,
            .temporaryLog = state.temporaryPath,
            .upload = uploadFileName(state.line),
            .uploadLine = state.lineNumber};
}

// The log is only ever replaced whole, by a complete copy that is already on the medium, so a
// failure anywhere leaves either the old log or the new one; and only once every upload that the
// copy marks is on the medium with its new date.
void processLog(std::string_view logPath, FileSystem& files, Console& console, RunState& state) {
    state.temporaryPath =
        withMemoryCheck(Location::TemporaryLogName, [&] { return temporaryLogName(logPath); });
    const std::string& temporaryPath = state.temporaryPath;
    // Checked before anything is opened, so that a name the rename could not take touches nothing.
    if (logPath.size() > MAX_NAME_LENGTH || temporaryPath.size() > MAX_NAME_LENGTH) {
        raiseFailure(FailureNumber::BadFileName, Location::NameLength);
    }
    // Before the log is opened: a run on another log that shares the temporary log would break
    // this run's hold on its copy, and a second run on this log finds the marks of the first.
    files.takeTurn(
        temporaryPath, TURN_BOUND,
        [&] { console.showNote(std::string(WAITING_NOTE) + temporaryPath); }, Location::FolderTurn);
    state.log = openLog(files, logPath);
    OpenLog& log = state.log;
    // A log named like OPUS.$$$, or a temporary name linked to the log, would have the log
    // emptied by the create below.
    if (files.isSameFile(log.file, temporaryPath, Location::TemporaryLogIdentity)) {
        raiseFailure(FailureNumber::PathFileAccessError, Location::TemporaryLogIdentity,
                     Cause::TheLogItself, {});
    }
    OpenTemporaryLog temporaryLog = createTemporaryLog(files, temporaryPath, log);

    try {
        while (!isLogAtEnd(log)) {
            state.line = readLogLine(files, log);
            ++state.lineNumber;
            if (isUploadRecord(state.line)) {
                markUploadRecord(state.line);
                // The lines before a record are in the copy before its upload is touched: a disk
                // that cannot take them ends the run before the upload is re-dated.
                writeBufferedLines(files, temporaryLog);
                redateFile(files, uploadFileName(state.line));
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
    const std::string_view commandText = commandTextOf(commandTail);
    RunState state;
    try {
        if (commandText.empty() || isRequest(commandText, HELP_REQUESTS, files)) {
            showUsageScreen(console);
        } else if (isRequest(commandText, std::span(&VERSION_REQUEST, 1), files)) {
            console.writeOutputLine(VERSION_LINE, Location::VersionOutput);
        } else {
            processLog(commandText, files, console, state);
        }
    } catch (const Failure& failure) {
        status = reportFailure(failure, namesOf(commandText, state), files, console);
    }
    console.endOutput();
    return status;
}

}  // namespace touchlog
