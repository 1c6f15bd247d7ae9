#include "log/log_replacement.h"

#include <chrono>

#include "failure/memory_check.h"
#include "log/replacement_by_names.h"
#include "log/upload_records.h"

namespace touchlog {
namespace {

// How long a run waits for another run in the folder of its temporary log: long enough for a run
// on a large log to finish.
constexpr std::chrono::seconds TURN_BOUND{10 * 60};
constexpr char KEPT_NAME_START = '$';

// What the log is opened for: to be replaced, and so held against other runs and watched for
// writers, or only to be looked at by a dry run.
enum class LogUse : std::uint8_t { Replace = 1, Look = 2 };

// Opens the log to be read with its owner's rights, holds it as `use` says, then begins to read
// it.
void openLog(FileSystem& files, LogUse use, Replacement& replacement) {
    if (replacement.logPath.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::LogOpen);
    }
    const FileHandle file = files.openForReading(replacement.logPath, Location::LogOpen);
    replacement.log = textReaderOf(file, Location::LogOpen, Location::LogRead);
    // Before anything else is opened, so that what the log names is reached with its owner's
    // rights only, and before anything is read, so that nothing read can be changed unseen.
    files.actAsOwnerOf(file, Location::OwnerIdentity);
    if (use == LogUse::Replace) {
        files.lockAgainstOtherRuns(file, Location::LogLock);
        files.watchForWriters(file, Location::LogWatch);
    }
    replacement.logVersion = files.versionOf(file, Location::LogVersionAtOpen);
    const std::uint64_t size = files.seekToEnd(file, Location::LogSeekEnd);
    files.seek(file, 0, Location::LogSeekStart);
    startReading(files, replacement.log, size);
}

// A log named like OPUS.$$$, or a temporary name linked to the log, would have the log emptied by
// the making of the copy.
void refuseATemporaryLogThatIsTheLog(FileSystem& files, const Replacement& replacement) {
    if (files.isSameFile(replacement.log.file, replacement.temporaryPath,
                         Location::TemporaryLogIdentity)) {
        raiseFailure(FailureNumber::PathFileAccessError, Location::TemporaryLogIdentity,
                     Cause::TheLogItself, {});
    }
}

// Reads an open file as the log is read, from its start, with its reads at the location.
OpenLog readFromStart(FileSystem& files, FileHandle file, Location location) {
    OpenLog reader = textReaderOf(file, location, location);
    const std::uint64_t size = files.seekToEnd(file, location);
    files.seek(file, 0, location);
    startReading(files, reader, size);
    return reader;
}

// Whether the leftover holds a line that the log does not. Both are read line by line, side by
// side: a line of the leftover is held where the log's line in its place is the same, marked or
// not, and its last line also where it is the beginning of the log's, as in a copy cut short.
// From the first line that is not, the leftover goes its own way. Both files are left where they
// were read from before.
bool holdsLinesTheLogLacks(FileSystem& files, FileHandle leftover, const OpenLog& log) {
    OpenLog mine = readFromStart(files, leftover, Location::LeftoverRead);
    OpenLog logs = readFromStart(files, log.file, Location::LeftoverRead);
    bool lacks = false;
    while (!lacks && !isLogAtEnd(mine)) {
        const LogLine line = readLogLine(files, mine);
        lacks = isLogAtEnd(logs) ||
                !isLineMarkedOrNot(line.text(), readLogLine(files, logs).text(), isLogAtEnd(mine));
    }
    files.seek(log.file, log.bytesRead, Location::LeftoverRead);
    files.seek(leftover, 0, Location::LeftoverRead);
    return lacks;
}

// Opens the temporary log's name for the copy and holds it as the run's own, as it is: a stale
// name that leads to another file must never have that file emptied and then turned into the
// log.
FileHandle openOwnCopy(FileSystem& files, std::string_view path, const OpenLog& log) {
    const FileHandle file = files.openTemporary(path, Location::TemporaryLogCreate);
    // A copy that another run is writing is that run's, and must not be emptied under it.
    files.holdAsOwnCopy(file, Location::TemporaryLogLock);
    files.refuseUnlessSolePlainFile(file, log.file, Location::TemporaryLogCheck);
    return file;
}

// A leftover may be the old log of a run cut short right after its swap, into which a board that
// had opened the log just before wrote a late line: emptied, that line would be in no file at
// all. Such a leftover goes under the first kept name that is free, and a new copy is made.
FileHandle keepLeftoverAside(FileSystem& files, FileHandle leftover, std::string_view path,
                             const OpenLog& log, const ReplacementNotes& notes) {
    std::size_t number = 1;
    std::string kept = keptName(path, number);
    while (!files.keepUnder(leftover, path, kept, Location::LeftoverKeep)) {
        if (++number > KEPT_NAMES) {
            raiseFailure(FailureNumber::InternalError, Location::LeftoverKeep, Cause::NoNameToKeep,
                         {});
        }
        kept = keptName(path, number);
    }
    files.close(leftover, Location::LeftoverKeep);
    if (notes.keptAside) {
        notes.keptAside(kept);
    }
    return openOwnCopy(files, path, log);
}

void createTemporaryLog(FileSystem& files, Replacement& replacement,
                        const ReplacementNotes& notes) {
    const std::string_view path = replacement.temporaryPath;
    FileHandle file = openOwnCopy(files, path, replacement.log);
    replacement.copy = bufferedCopy(file, Location::TemporaryLogCreate);
    if (files.versionOf(file, Location::LeftoverRead).size > 0 &&
        holdsLinesTheLogLacks(files, file, replacement.log)) {
        file = keepLeftoverAside(files, file, path, replacement.log, notes);
        replacement.copy.file = file;
    }
    files.makeEmpty(file, Location::TemporaryLogEmpty);
}

}  // namespace

std::string keptName(std::string_view temporaryPath, std::size_t number) {
    std::string name(temporaryPath.substr(0, temporaryPath.size() - TEMPORARY_SUFFIX.size()));
    name += KEPT_NAME_START;
    name += static_cast<char>('0' + number / 10);
    name += static_cast<char>('0' + number % 10);
    return name;
}

std::string temporaryLogName(std::string_view logPath) {
    const std::size_t dot = logPath.find(NAME_DOT);
    std::string name(logPath.substr(0, dot == std::string_view::npos ? dot : dot + 1));
    if (dot == std::string_view::npos) {
        name += NAME_DOT;
    }
    name += TEMPORARY_SUFFIX;
    return name;
}

void nameTemporaryLog(std::string_view logPath, Replacement& replacement) {
    replacement.logPath = logPath;
    replacement.temporaryPath =
        withMemoryCheck(Location::TemporaryLogName, [&] { return temporaryLogName(logPath); });
    // --- The way by names (log/replacement_by_names.h): the complete copy's own name.
    replacement.completePath = withMemoryCheck(
        Location::TemporaryLogName, [&] { return completeLogName(replacement.temporaryPath); });
    // ---
    if (logPath.size() > MAX_NAME_LENGTH || replacement.temporaryPath.size() > MAX_NAME_LENGTH ||
        replacement.completePath.size() > MAX_NAME_LENGTH) {
        raiseFailure(FailureNumber::BadFileName, Location::NameLength);
    }
}

void openReplacement(FileSystem& files, Replacement& replacement, const ReplacementNotes& notes) {
    // Before the log is opened: a run on another log that shares the temporary log would break
    // this run's hold on its copy, and a second run on this log finds the marks of the first.
    files.takeTurn(
        replacement.temporaryPath, TURN_BOUND,
        [&] {
            if (notes.waiting) {
                notes.waiting();
            }
        },
        Location::FolderTurn);
    // --- The way by names (log/replacement_by_names.h): what an earlier run left half done is
    // finished before this run's work on the log begins.
    const bool halfDone = findHalfDoneReplacement(files, replacement);
    openLog(files, LogUse::Replace, replacement);
    if (halfDone && finishHalfDoneReplacement(files, replacement, notes)) {
        openLog(files, LogUse::Replace, replacement);
    }
    // ---
    refuseATemporaryLogThatIsTheLog(files, replacement);
    createTemporaryLog(files, replacement, notes);
}

void keepCopyWhole(FileSystem& files, Replacement& replacement) {
    writeBufferedLines(files, replacement.copy);
}

void finishReplacement(FileSystem& files, Replacement& replacement) {
    const FileHandle copy = replacement.copy.file;
    writeBufferedLines(files, replacement.copy);
    // Only now, so that a copy that a failure leaves behind never grants more than the run needs.
    files.matchPermissions(copy, replacement.log.file, Location::TemporaryLogPermissions);
    // A mark in the copy says that its upload has the date of a run: the uploads' new dates, and
    // the files made for missing ones, reach the medium before the copy does, so that no loss of
    // power leaves a marked record whose upload kept its old date or lost its file. No later run
    // would ever date that upload again.
    files.syncUploads(Location::UploadsSync);
    files.syncToMedium(copy, Location::TemporaryLogSync);
    // Lines that the board appended during the run are not in the copy, and a log put in its
    // place by someone else is not the one copied: keep the log, with the copy beside it.
    if (files.versionOf(replacement.logPath, Location::LogVersionBeforeReplace) !=
        replacement.logVersion) {
        raiseFailure(FailureNumber::InternalError, Location::LogVersionBeforeReplace,
                     Cause::LogChanged, {});
    }
    // Both stay open up to the replacement: the log is held against other runs and writers, and
    // its copy is not left for anyone else to open in between.
    if (files.replaceWay() == ReplaceWay::ByNames) {
        replaceByNames(files, replacement);  // log/replacement_by_names.h
    } else {
        files.replace(copy, replacement.temporaryPath, replacement.log.file, replacement.logPath,
                      Location::LogReplace);
    }
    closeAllFiles(files);
}

void openLogToLook(FileSystem& files, std::string_view logPath, Replacement& replacement) {
    nameTemporaryLog(logPath, replacement);
    openLog(files, LogUse::Look, replacement);
    refuseATemporaryLogThatIsTheLog(files, replacement);
}

}  // namespace touchlog
