#include "driver/run.h"

#include <optional>
#include <span>
#include <string>

#include "driver/help_text.h"
#include "driver/record_lines.h"
#include "driver/report_failure.h"
#include "driver/run_options.h"
#include "driver/usage_screen.h"
#include "log/log_replacement.h"
#include "log/record_loop.h"
#include "log/replacement_by_names.h"
#include "log/upload_records.h"
#include "redate/redate.h"

namespace touchlog {
namespace {

constexpr std::string_view VERSION_LINE = "touchlog " TOUCHLOG_VERSION;
// The usage screen is the classic one, word for word, and its release is the version's.
static_assert(USAGE_TEXT[1].find("  release " TOUCHLOG_VERSION "  ") != std::string_view::npos,
              "the usage screen's release is not the project's VERSION in CMakeLists.txt");

// What the run works on, kept where the report of a failure can still read it.
struct RunState {
    Replacement replacement;      // whose log's buffer holds the line's bytes
    LinePlace place;              // the line being handled
    int status = SUCCESS_STATUS;  // the failure number of the first record that failed, if any
};

FailureNames namesOf(std::string_view logPath, const RunState& state) {
    return {.log = logPath,
            .temporaryLog = state.replacement.temporaryPath,
            .lockFile = state.replacement.lockPath,
            .upload = uploadFileName(state.place.line),
            .uploadLine = state.place.number};
}

// A failure of one record's upload: its name, its look, open, read, seek, write or close. Not one
// of memory, which the next record would meet too. A program's open of the log or its copy is
// reported at the watch of that file, never at an upload's step.
bool isUploadsAlone(const Failure& failure) {
    const bool atUpload =
        failure.location >= Location::UploadOpen && failure.location <= Location::UploadClose;
    return atUpload && failure.number != FailureNumber::OutOfMemory &&
           failure.number != FailureNumber::OutOfStringSpace;
}

// The first record that failed gives the run its exit status.
void noteRecordStatus(const Failure& failure, RunState& state) {
    if (state.status == SUCCESS_STATUS) {
        state.status = static_cast<int>(failure.number);
    }
}

// A run's work on a record: its upload re-dated, and with --verbose a line that says what was
// done. With --keep-going, a failure of the upload alone is reported and the run goes on.
class Redating final : public RecordWork {
  public:
    Redating(FileSystem& files, Console& console, const RunOptions& options, RunState& state)
        : files_(files), console_(console), options_(options), state_(state) {}

    void handle(const LinePlace& place) override {
        const UploadLook done = redateFile(files_, uploadFileName(place.line));
        ++state_.replacement.marks;
        if (options_.verbose) {
            sayRecord(console_, place, wordsFor(done), Location::VerboseOutput);
        }
    }

    bool goesOnPast(const Failure& failure, const LinePlace& place) override {
        if (!isUploadsAlone(failure)) {
            return false;
        }
        if (options_.verbose) {
            sayRecordFailure(console_, place, failure, Location::VerboseOutput);
        }
        if (!options_.keepGoing) {
            return false;
        }
        showFailure(failure, namesOf(state_.replacement.logPath, state_), console_);
        noteRecordStatus(failure, state_);
        return true;
    }

  private:
    FileSystem& files_;
    Console& console_;
    const RunOptions& options_;
    RunState& state_;
};

// A dry run's work on a record: one line of standard output that says what a run would do with
// its upload, or the failure that it would meet there, by number and meaning. Past a failure
// that would end the run (without --keep-going), the records that the run would never reach are
// listed as such, and nothing more is looked at.
class Looking final : public RecordWork {
  public:
    Looking(FileSystem& files, Console& console, const RunOptions& options, RunState& state,
            std::span<const std::string_view> runNames, HalfDoneMarks* halfDone)
        : files_(files),
          console_(console),
          options_(options),
          state_(state),
          runNames_(runNames),
          halfDone_(halfDone) {}

    void handle(const LinePlace& place) override {
        // The run first puts a complete copy that an earlier run left in the log's place: the
        // records that the copy marks are not new by then.
        if (halfDone_ && isMarkedInHalfDoneCopy(files_, *halfDone_, place.number)) {
            return;
        }
        if (runEnded_) {
            sayRecord(console_, place, RECORD_NOT_REACHED, Location::DryRunOutput);
            return;
        }
        const std::string_view name = uploadFileName(place.line);
        if (name.empty()) {
            raiseFailure(FailureNumber::BadFileName, Location::UploadOpen);
        }
        const UploadLook look = files_.lookAtUpload(name, runNames_, Location::UploadOpen);
        sayRecord(console_, place, wordsFor(look), Location::DryRunOutput);
    }

    bool goesOnPast(const Failure& failure, const LinePlace& place) override {
        if (!isUploadsAlone(failure)) {
            return false;
        }
        noteRecordStatus(failure, state_);
        sayRecordFailure(console_, place, failure, Location::DryRunOutput);
        runEnded_ = !options_.keepGoing;
        return true;
    }

  private:
    FileSystem& files_;
    Console& console_;
    const RunOptions& options_;
    RunState& state_;
    std::span<const std::string_view> runNames_;
    HalfDoneMarks* halfDone_;
    bool runEnded_ = false;  // by a failure that a run without --keep-going stops at
};

// A dry run: every step that a run takes up to its first change, with the hands tied, and each new
// record's upload looked at as a run would, the lines of a leftover that the run would append to
// the log among them. Nothing is made, written, dated or moved.
void lookAtLog(std::string_view logPath, FileSystem& files, Console& console,
               const RunOptions& options, RunState& state) {
    const HalfDoneLook halfDone = openReplacementToLook(files, logPath, state.replacement);
    std::optional<HalfDoneMarks> marks;
    if (halfDone.copyBeside) {
        marks = readMarksOf(files, *halfDone.copyBeside);
    }
    // The run has its temporary log open by the time it reaches a record, and the log under its
    // name where it gave a complete copy that name: it leaves a record that names either alone.
    const std::string_view runNames[] = {state.replacement.temporaryPath,
                                         halfDone.logFromCopy ? logPath : std::string_view{}};
    Looking looking(files, console, options, state, runNames, marks ? &*marks : nullptr);
    passOverLines(files, state.replacement.log, nullptr, looking, state.place);
    if (state.replacement.foldFrom > 0) {
        OpenLog folded = foldedLinesToLook(files, state.replacement);
        passOverLines(files, folded, nullptr, looking, state.place);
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
        // Said wherever the run reports, as the sysop should clear away the kept leftovers.
        .appended =
            [&] {
                console.newLine();
                console.write(DETAIL_START);
                console.write(shownName(replacement.temporaryPath));
                console.write(DETAIL_MEANING);
                console.write(wordsOf(Cause::NoNameToKeep));
                console.write(APPENDED_NOTE_WHY);
            },
    };
    openReplacement(files, replacement, notes);
    Redating redating(files, console, options, state);
    try {
        passOverLines(files, replacement.log, &replacement.copy, redating, state.place);
    } catch (const Failure&) {
        // A failure to write what the copy lacks came first, and is the one reported.
        keepCopyWhole(files, replacement);
        throw;
    }
    finishReplacement(files, replacement);
}

}  // namespace

std::string_view commandTextOf(std::string_view commandTail) {
    const std::size_t start = commandTail.find_first_not_of(COMMAND_BLANK);
    return start == std::string_view::npos ? std::string_view{} : commandTail.substr(start);
}

int runTouchlog(std::string_view commandTail, FileSystem& files, Console& console) {
    int status = SUCCESS_STATUS;
    const std::string_view commandText = commandTextOf(commandTail);
    RunOptions options;
    const std::string_view logPath = takeOptions(commandText, options);
    RunState state;
    try {
        if (commandText.empty()) {
            showUsageScreen(console);
        } else if (options.request == Request::Help) {
            showHelp(console);
        } else if (options.request == Request::Version) {
            console.writeOutputLine(VERSION_LINE, Location::VersionOutput);
        } else if (logPath.empty()) {
            // A nightly line whose log is an empty variable must not pass for a good night.
            raiseFailure(FailureNumber::FileNotFound, Location::LogNameAfterOptions,
                         Cause::NoLogNamed, {});
        } else if (options.dryRun) {
            lookAtLog(logPath, files, console, options, state);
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
