#include "log/replacement_by_names.h"

#include "failure/memory_check.h"
#include "log/upload_records.h"

namespace touchlog {
namespace {

constexpr Location FINISH = Location::ReplacementFinish;

// Reads an open file as the log is read, from its start.
OpenLog readFromStart(FileSystem& files, FileHandle file) {
    OpenLog reader = textReaderOf(file, FINISH, FINISH);
    const std::uint64_t size = files.seekToEnd(file, FINISH);
    files.seek(file, 0, FINISH);
    startReading(files, reader, size);
    return reader;
}

// Whether `part` is the log's line, or with `beginningWillDo` its beginning, as a run writes it to
// its copy: the same bytes, or the bytes with the record's mark where the log's line is a record
// not yet handled. Never the other way round: a copy that lacks a mark that the log has is older
// than the log, not newer.
bool isLineOrItsMark(std::string_view part, const LogLine& line, bool beginningWillDo) {
    const std::string_view whole = line.text();
    if (part.size() > whole.size() || (!beginningWillDo && part.size() != whole.size())) {
        return false;
    }
    const std::size_t mark = HANDLED_MARK_COLUMN - 1;
    for (std::size_t at = 0; at < part.size(); ++at) {
        if (part[at] != whole[at] &&
            !(at == mark && part[at] == HANDLED_MARK && isUploadRecord(line))) {
            return false;
        }
    }
    return true;
}

// Whether the file's last byte ends a line, as the reader takes a CR or a LF to.
bool endsInLineEnd(FileSystem& files, FileHandle file, std::uint64_t size) {
    char last = '\0';
    files.readAt(file, std::span(&last, 1), size - 1, FINISH);
    return last == LINE_FEED || last == CARRIAGE_RETURN;
}

// The log read past the lines of a complete copy that is its new text.
struct LogBeyondTheCopy {
    OpenLog logs;
    LogLine line{};         // the log's line that matched the copy's last
    std::size_t cutAt = 0;  // where the copy's last line stops short of the log's; 0 for nowhere
};

// Whether the copy is the log's new text: each of its lines the log's line in its place, marked
// where a run marked it, its last line perhaps cut short, as a stopped append leaves it. Where it
// is, the log is read past the copy's lines; otherwise it is left where it was read from.
bool isTheLogsNewText(FileSystem& files, FileHandle copy, const OpenLog& log,
                      LogBeyondTheCopy& beyond) {
    OpenLog own = readFromStart(files, copy);
    beyond.logs = readFromStart(files, log.file);
    while (!isLogAtEnd(own)) {
        const LogLine copied = readLogLine(files, own);
        const bool last = isLogAtEnd(own);
        if (isLogAtEnd(beyond.logs) ||
            !isLineOrItsMark(copied.text(), beyond.line = readLogLine(files, beyond.logs), last)) {
            files.seek(log.file, log.bytesRead, FINISH);
            return false;
        }
        beyond.cutAt = copied.length < beyond.line.length ? copied.length : 0;
    }
    return true;
}

// Where the copy is the log's new text, appends what the log holds beyond it, puts it on the
// medium and returns true. Otherwise writes nothing, leaves the log where it was read from, and
// returns false.
bool completeFromTheLog(FileSystem& files, FileHandle copy, const OpenLog& log) {
    LogBeyondTheCopy beyond;
    if (!isTheLogsNewText(files, copy, log, beyond)) {
        return false;
    }
    const std::uint64_t size = files.seekToEnd(copy, FINISH);
    OpenTemporaryLog appended = bufferedCopy(copy, FINISH);
    const LogLine line = beyond.line;
    if (const std::size_t cutAt = beyond.cutAt; cutAt > 0) {
        writeLogLine(files, appended, LogLine{line.bytes + cutAt, line.length - cutAt});
    } else if (size > 0 && !endsInLineEnd(files, copy, size)) {
        writeLogLine(files, appended, LogLine{});
    }
    while (!isLogAtEnd(beyond.logs)) {
        writeLogLine(files, appended, readLogLine(files, beyond.logs));
    }
    writeBufferedLines(files, appended);
    files.syncToMedium(copy, FINISH);
    return true;
}

// A complete copy that is not the log's new text holds lines that may be in no other file: it
// goes under the first kept name that is free, which no run empties or removes.
void keepAside(FileSystem& files, FileHandle copy, const Replacement& replacement,
               const ReplacementNotes& notes) {
    for (std::size_t number = 1; number <= KEPT_NAMES; ++number) {
        const std::string kept =
            withMemoryCheck(FINISH, [&] { return keptName(replacement.temporaryPath, number); });
        if (files.keepUnder(copy, replacement.completePath, kept, FINISH)) {
            files.close(copy, FINISH);
            if (notes.keptAside) {
                notes.keptAside(kept);
            }
            return;
        }
    }
    raiseFailure(FailureNumber::InternalError, FINISH, Cause::NoNameToKeep, {});
}

// Gives the open file the name, where nothing has it: a file that came under it in the meantime
// (a board that made a new log) is left to be seen, and the step fails.
void renameWithoutReplacing(FileSystem& files, FileHandle file, std::string_view name,
                            std::string_view newName, Location location) {
    if (!files.keepUnder(file, name, newName, location)) {
        raiseFailure(FailureNumber::InternalError, location, Cause::AnotherFileInPlace, newName);
    }
}

}  // namespace

std::string completeLogName(std::string_view temporaryPath) {
    return withSuffixOfItsOwn(temporaryPath, COMPLETE_SUFFIX);
}

std::optional<FileHandle> openHalfDoneCopyAsTheLog(FileSystem& files,
                                                   const Replacement& replacement) {
    if (isNameFree(files, replacement.completePath, FINISH)) {
        return std::nullopt;
    }
    const FileHandle copy = files.openForReading(replacement.completePath, FINISH);
    files.actAsOwnerOf(copy, FINISH);
    return copy;
}

void giveHalfDoneCopyTheLogsName(FileSystem& files, FileHandle copy,
                                 const Replacement& replacement) {
    // A log that a board made in the meantime keeps its name, and the copy is seen beside it once
    // the turn is taken.
    files.keepUnder(copy, replacement.completePath, replacement.logPath, FINISH);
    files.close(copy, FINISH);
}

bool finishHalfDoneReplacement(FileSystem& files, Replacement& replacement,
                               const ReplacementNotes& notes) {
    if (isNameFree(files, replacement.completePath, FINISH)) {
        return false;
    }
    const FileHandle copy = files.openTemporary(replacement.completePath, FINISH);
    files.holdAsOwnCopy(copy, FINISH);
    files.refuseUnlessSolePlainFile(copy, replacement.log.file, FINISH);
    if (!completeFromTheLog(files, copy, replacement.log)) {
        keepAside(files, copy, replacement, notes);
        return false;
    }
    const FileHandle log = replacement.log.file;
    files.matchPermissions(copy, log, FINISH);
    if (files.replaceWay() == ReplaceWay::ByNames) {
        files.close(log, FINISH);
        files.remove(replacement.logPath, FINISH);
        renameWithoutReplacing(files, copy, replacement.completePath, replacement.logPath, FINISH);
        files.close(copy, FINISH);
    } else {
        files.replace(copy, replacement.completePath, log, replacement.logPath, FINISH);
    }
    return true;
}

std::optional<FileHandle> lookAtHalfDoneReplacement(FileSystem& files,
                                                    const Replacement& replacement) {
    if (isNameFree(files, replacement.completePath, FINISH)) {
        return std::nullopt;
    }
    const std::optional<FileHandle> copy =
        files.openTemporaryToLook(replacement.completePath, FINISH);
    if (!copy) {
        return std::nullopt;
    }
    files.holdAsOwnCopy(*copy, FINISH);
    files.refuseUnlessSolePlainFile(*copy, replacement.log.file, FINISH);
    LogBeyondTheCopy beyond;
    if (isTheLogsNewText(files, *copy, replacement.log, beyond)) {
        files.seek(replacement.log.file, replacement.log.bytesRead, FINISH);
        return copy;
    }
    files.close(*copy, FINISH);
    for (std::size_t number = 1; number <= KEPT_NAMES; ++number) {
        if (isNameFree(files, withMemoryCheck(FINISH, [&] {
                           return keptName(replacement.temporaryPath, number);
                       }),
                       FINISH)) {
            return std::nullopt;
        }
    }
    raiseFailure(FailureNumber::InternalError, FINISH, Cause::NoNameToKeep, {});
}

HalfDoneMarks readMarksOf(FileSystem& files, FileHandle copy) {
    return {.copy = readFromStart(files, copy)};
}

bool isMarkedInHalfDoneCopy(FileSystem& files, HalfDoneMarks& marks, std::uint64_t lineNumber) {
    while (marks.linesRead < lineNumber && !isLogAtEnd(marks.copy)) {
        const std::string_view line = readLogLine(files, marks.copy).text();
        ++marks.linesRead;
        marks.lastMarked =
            line.size() >= HANDLED_MARK_COLUMN && line[HANDLED_MARK_COLUMN - 1] == HANDLED_MARK;
    }
    return marks.linesRead == lineNumber && marks.lastMarked;
}

void replaceByNames(FileSystem& files, Replacement& replacement) {
    const FileHandle copy = replacement.copy.file;
    renameWithoutReplacing(files, copy, replacement.temporaryPath, replacement.completePath,
                           Location::LogReplace);
    // The log is let go only now, and removed at once: a line written to it in between is lost.
    files.close(replacement.log.file, Location::LogReplace);
    files.remove(replacement.logPath, Location::OldLogRemove);
    renameWithoutReplacing(files, copy, replacement.completePath, replacement.logPath,
                           Location::LogReplace);
}

}  // namespace touchlog
