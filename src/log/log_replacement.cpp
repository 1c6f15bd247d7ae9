#include "log/log_replacement.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>

#include "failure/memory_check.h"
#include "log/replacement_by_names.h"
#include "log/upload_records.h"

namespace touchlog {
namespace {

// How long a run waits for another run on its log, or on one that shares its temporary log: long
// enough for a run on a large log to finish.
constexpr std::chrono::seconds TURN_BOUND{10 * 60};
constexpr char KEPT_NAME_START = '$';

// Reads the open file as the log, and takes its owner's rights: before anything else is opened,
// so that what the log names is reached with its owner's rights only.
void takeAsTheLog(FileSystem& files, FileHandle file, Replacement& replacement) {
    replacement.log = textReaderOf(file, Location::LogOpen, Location::LogRead);
    files.actAsOwnerOf(file, Location::OwnerIdentity);
}

// Opens the log by its name, as above.
void openLogFile(FileSystem& files, Replacement& replacement) {
    if (replacement.logPath.empty()) {
        raiseFailure(FailureNumber::BadFileName, Location::LogOpen);
    }
    takeAsTheLog(files, files.openForReading(replacement.logPath, Location::LogOpen), replacement);
}

// Begins to read the open log; first notes its version, so that no change after it goes unseen.
void startLog(FileSystem& files, Replacement& replacement) {
    const FileHandle file = replacement.log.file;
    replacement.logVersion = files.versionOf(file, Location::LogVersionAtOpen);
    const std::uint64_t size = files.seekToEnd(file, Location::LogSeekEnd);
    files.seek(file, 0, Location::LogSeekStart);
    startReading(files, replacement.log, size);
}

// Opens the log. --- The way by names (log/replacement_by_names.h): where the log's name leads
// to no file, a complete copy of an earlier run is the log but for its name. A run gives it the
// log's name and opens the log; a dry run (toLook) reads it as the log. Returns whether it did.
bool openLogOrItsCompleteCopy(FileSystem& files, Replacement& replacement, bool toLook) {
    try {
        openLogFile(files, replacement);
        return false;
    } catch (const Failure& failure) {
        std::optional<FileHandle> copy;
        if (failure.number != FailureNumber::FileNotFound ||
            !(copy = openHalfDoneCopyAsTheLog(files, replacement))) {
            throw;
        }
        if (toLook) {
            takeAsTheLog(files, *copy, replacement);
        } else {
            giveHalfDoneCopyTheLogsName(files, *copy, replacement);
            openLogFile(files, replacement);
        }
        return true;
    }
}

// Takes the run's turn. A run that waits for it lets go of the log meanwhile, as the run that
// has the turn may be about to replace the log, which a host may refuse while another program
// holds it open; it opens the log again once its turn has come. One that did not wait opens it
// again where another run replaced it between the open and the turn.
void takeTurnOnTheLog(FileSystem& files, Replacement& replacement, const ReplacementNotes& notes) {
    // One reference for the callback, which then takes no memory of its own to be made.
    struct Wait {
        FileSystem& files;
        Replacement& replacement;
        const ReplacementNotes& notes;
        bool letGo = false;
    } wait{files, replacement, notes};
    files.takeTurn(
        replacement.log.file, replacement.lockPath, TURN_BOUND,
        [&wait] {
            if (wait.notes.waiting) {
                wait.notes.waiting();
            }
            wait.files.close(wait.replacement.log.file, Location::LogAroundTurn);
            wait.letGo = true;
        },
        Location::Turn);
    const bool letGo = wait.letGo;
    if (!letGo &&
        files.isSameFile(replacement.log.file, replacement.logPath, Location::LogAroundTurn)) {
        return;
    }
    if (!letGo) {
        files.close(replacement.log.file, Location::LogAroundTurn);
    }
    openLogFile(files, replacement);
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

// The bytes of a file as they are, read a block at a time into room that the caller lends.
class RawBytes {
  public:
    RawBytes(FileSystem& files, FileHandle file, std::span<char> room)
        : files_(files), file_(file), room_(room) {}

    // The next byte, or nothing at the end of the file.
    std::optional<char> next() {
        if (index_ == end_) {
            end_ = files_.read(file_, room_, Location::LeftoverRead);
            index_ = 0;
            if (end_ == 0) {
                return std::nullopt;
            }
        }
        return room_[index_++];
    }

  private:
    FileSystem& files_;
    FileHandle file_;
    std::span<char> room_;
    std::size_t index_ = 0;
    std::size_t end_ = 0;
};

// Whether the leftover is a copy of the log as a run writes it, whole or cut short anywhere: each
// of the log's lines followed by CR LF, byte for byte, but for a record's mark, which a run may
// have set or not. Read against the log's own framing, a copy of a log whose lines hold a lone LF
// or a cut would not always seem one, and would be kept aside by every run that left it. The
// copy's buffer is the room for the leftover's bytes. Both files are read from their starts, and
// left where they were read from before.
bool isACopyOfTheLog(FileSystem& files, FileHandle leftover, const OpenLog& log,
                     std::span<char> room) {
    OpenLog logs = readFromStart(files, log.file, Location::LeftoverRead);
    files.seek(leftover, 0, Location::LeftoverRead);
    RawBytes copy(files, leftover, room);
    // Nothing but the copy's bytes, in order, and every one of them.
    const auto copies = [&] {
        while (!isLogAtEnd(logs)) {
            const std::string_view line = readLogLine(files, logs).text();
            for (std::size_t i = 0; i < line.size(); ++i) {
                const std::optional<char> byte = copy.next();
                if (!byte || !standsForByte(line, i, *byte)) {
                    return !byte;
                }
            }
            for (const char end : LINE_END) {
                const std::optional<char> byte = copy.next();
                if (!byte || *byte != end) {
                    return !byte;
                }
            }
        }
        return !copy.next();
    };
    const bool isCopy = copies();
    files.seek(log.file, log.bytesRead, Location::LeftoverRead);
    files.seek(leftover, 0, Location::LeftoverRead);
    return isCopy;
}

// The number of the first of the leftover's lines that the log lacks, from 1, or 0 where it lacks
// none. Both are read line by line, side by side: a line of the leftover is held where the log's
// line in its place is the same, marked or not, and its last line also where it is the beginning
// of the log's, as in a copy cut short. From the first line that is not, the leftover goes its own
// way. Both files are left where they were read from before.
std::uint64_t firstLineTheLogLacks(FileSystem& files, FileHandle leftover, const OpenLog& log) {
    OpenLog mine = readFromStart(files, leftover, Location::LeftoverRead);
    OpenLog logs = readFromStart(files, log.file, Location::LeftoverRead);
    std::uint64_t number = 0;
    bool lacks = false;
    while (!lacks && !isLogAtEnd(mine)) {
        const LogLine line = readLogLine(files, mine);
        ++number;
        lacks = isLogAtEnd(logs) ||
                !isLineMarkedOrNot(line.text(), readLogLine(files, logs).text(), isLogAtEnd(mine));
    }
    files.seek(log.file, log.bytesRead, Location::LeftoverRead);
    files.seek(leftover, 0, Location::LeftoverRead);
    return lacks ? number : 0;
}

// Where no name is free to keep a leftover under, its lines from the first that the log lacks go
// where the board's own lines go: to the end of the log, on the disk before the leftover is
// emptied, so that the run copies them after the log's own lines and no night loses them. The
// log is then read again from its start. The copy's buffer carries them there.
void appendLinesTheLogLacks(FileSystem& files, FileHandle leftover, std::uint64_t first,
                            Replacement& replacement) {
    OpenLog mine = readFromStart(files, leftover, Location::LeftoverKeep);
    std::span<char> room(replacement.copy.buffer->bytes);
    std::size_t filled = 0;
    for (std::uint64_t number = 1; !isLogAtEnd(mine); ++number) {
        const std::string_view line = readLogLine(files, mine).text();
        if (number < first) {
            continue;
        }
        if (room.size() - filled < line.size() + LINE_END.size()) {
            files.appendToLog(replacement.log.file, room.first(filled), Location::LeftoverKeep);
            filled = 0;
        }
        filled = std::copy(LINE_END.begin(), LINE_END.end(),
                           std::copy(line.begin(), line.end(), room.begin() + filled)) -
                 room.begin();
    }
    files.appendToLog(replacement.log.file, room.first(filled), Location::LeftoverKeep);
    files.seek(leftover, 0, Location::LeftoverKeep);
    startLog(files, replacement);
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
// all. Such a leftover goes under the first kept name that is free, and a new copy is made; none,
// and the leftover left where it is, where no kept name is free.
std::optional<FileHandle> keepLeftoverAside(FileSystem& files, FileHandle leftover,
                                            std::string_view path, const OpenLog& log,
                                            const ReplacementNotes& notes) {
    std::size_t number = 1;
    std::string kept = keptName(path, number);
    while (!files.keepUnder(leftover, path, kept, Location::LeftoverKeep)) {
        if (++number > KEPT_NAMES) {
            return std::nullopt;
        }
        kept = keptName(path, number);
    }
    files.close(leftover, Location::LeftoverKeep);
    if (notes.keptAside) {
        notes.keptAside(kept);
    }
    return openOwnCopy(files, path, log);
}

// The dry run's look at what createTemporaryLog would make of the temporary log: its refusals,
// and whether a leftover would be emptied, kept aside under a free name, or have its lines that
// the log lacks appended to the log (foldFrom). The leftover, opened for reading only, stays open
// as the copy's file for the dry run's pass.
void lookAtTemporaryLog(FileSystem& files, Replacement& replacement) {
    const std::string_view path = replacement.temporaryPath;
    const std::optional<FileHandle> leftover =
        files.openTemporaryToLook(path, Location::TemporaryLogCreate);
    if (!leftover) {
        return;
    }
    files.holdAsOwnCopy(*leftover, Location::TemporaryLogLock);
    files.refuseUnlessSolePlainFile(*leftover, replacement.log.file, Location::TemporaryLogCheck);
    replacement.copy = bufferedCopy(*leftover, Location::TemporaryLogCreate);
    const std::uint64_t lacking =
        files.versionOf(*leftover, Location::LeftoverRead).size > 0 &&
                !isACopyOfTheLog(files, *leftover, replacement.log, replacement.copy.buffer->bytes)
            ? firstLineTheLogLacks(files, *leftover, replacement.log)
            : 0;
    if (lacking == 0) {
        return;
    }
    for (std::size_t number = 1; number <= KEPT_NAMES; ++number) {
        if (isNameFree(files,
                       withMemoryCheck(Location::LeftoverKeep, [&] { return keptName(path, number); }),
                       Location::LeftoverKeep)) {
            return;
        }
    }
    replacement.foldFrom = lacking;
}

// Whether the complete copy holds exactly the log's bytes as they were when it was opened, read
// side by side in the rooms of the log's block and the copy's buffer.
bool holdsTheLogsBytes(FileSystem& files, Replacement& replacement) {
    const FileHandle copy = replacement.copy.file;
    const FileHandle log = replacement.log.file;
    if (files.versionOf(copy, Location::CopyDiscard).size != replacement.log.size) {
        return false;
    }
    files.seek(copy, 0, Location::CopyDiscard);
    files.seek(log, 0, Location::CopyDiscard);
    const std::span<char> logRoom = std::span(*replacement.log.buffer).first(READ_BLOCK_SIZE);
    const std::span<char> copyRoom = std::span(replacement.copy.buffer->bytes).first(READ_BLOCK_SIZE);
    for (std::uint64_t left = replacement.log.size; left > 0;) {
        const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(left, READ_BLOCK_SIZE));
        const std::size_t fromLog = files.read(log, logRoom.first(asked), Location::CopyDiscard);
        const std::size_t fromCopy = files.read(copy, copyRoom.first(asked), Location::CopyDiscard);
        if (fromLog == 0 || fromLog != fromCopy ||
            !std::equal(logRoom.begin(), logRoom.begin() + fromLog, copyRoom.begin())) {
            return false;
        }
        left -= fromLog;
    }
    return true;
}

void createTemporaryLog(FileSystem& files, Replacement& replacement,
                        const ReplacementNotes& notes) {
    const std::string_view path = replacement.temporaryPath;
    FileHandle file = openOwnCopy(files, path, replacement.log);
    replacement.copy = bufferedCopy(file, Location::TemporaryLogCreate);
    const std::uint64_t lacking =
        files.versionOf(file, Location::LeftoverRead).size > 0 &&
                !isACopyOfTheLog(files, file, replacement.log, replacement.copy.buffer->bytes)
            ? firstLineTheLogLacks(files, file, replacement.log)
            : 0;
    if (lacking > 0) {
        if (const std::optional<FileHandle> fresh =
                keepLeftoverAside(files, file, path, replacement.log, notes)) {
            file = *fresh;
            replacement.copy.file = file;
        } else {
            appendLinesTheLogLacks(files, file, lacking, replacement);
            if (notes.appended) {
                notes.appended();
            }
        }
    }
    files.makeEmpty(file, Location::TemporaryLogEmpty);
}

}  // namespace

std::string withSuffixOfItsOwn(std::string_view temporaryPath, std::string_view suffix) {
    std::string name(temporaryPath.substr(0, temporaryPath.size() - TEMPORARY_SUFFIX.size()));
    name += suffix;
    return name;
}

std::string lockFileName(std::string_view temporaryPath) {
    return withSuffixOfItsOwn(temporaryPath, LOCK_SUFFIX);
}

bool isNameFree(FileSystem& files, std::string_view name, Location location) {
    try {
        files.versionOf(name, location);
        return false;
    } catch (const Failure& failure) {
        if (failure.number == FailureNumber::FileNotFound) {
            return true;
        }
        throw;
    }
}

std::string keptName(std::string_view temporaryPath, std::size_t number) {
    const char digits[] = {KEPT_NAME_START, static_cast<char>('0' + number / 10),
                           static_cast<char>('0' + number % 10)};
    return withSuffixOfItsOwn(temporaryPath, std::string_view(digits, sizeof digits));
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
    withMemoryCheck(Location::TemporaryLogName, [&] {
        replacement.temporaryPath = temporaryLogName(logPath);
        replacement.lockPath = lockFileName(replacement.temporaryPath);
        // --- The way by names (log/replacement_by_names.h): the complete copy's own name.
        replacement.completePath = completeLogName(replacement.temporaryPath);
        // ---
    });
    if (logPath.size() > MAX_NAME_LENGTH || replacement.temporaryPath.size() > MAX_NAME_LENGTH ||
        replacement.completePath.size() > MAX_NAME_LENGTH) {
        raiseFailure(FailureNumber::BadFileName, Location::NameLength);
    }
}

void openReplacement(FileSystem& files, Replacement& replacement, const ReplacementNotes& notes) {
    openLogOrItsCompleteCopy(files, replacement, false);
    // Before the log is read or its copy made: a run on another log that shares the temporary log
    // would break this run's hold on its copy, and a second run on this log finds the marks of the
    // first.
    takeTurnOnTheLog(files, replacement, notes);
    // --- The way by names: what an earlier run left half done is finished, within the turn,
    // before this run's work on the log begins.
    if (finishHalfDoneReplacement(files, replacement, notes)) {
        openLogFile(files, replacement);
    }
    // ---
    files.watchForWriters(replacement.log.file, Location::LogWatch);
    startLog(files, replacement);
    refuseATemporaryLogThatIsTheLog(files, replacement);
    createTemporaryLog(files, replacement, notes);
}

void keepCopyWhole(FileSystem& files, Replacement& replacement) {
    writeBufferedLines(files, replacement.copy);
}

void finishReplacement(FileSystem& files, Replacement& replacement) {
    const FileHandle copy = replacement.copy.file;
    writeBufferedLines(files, replacement.copy);
    // Readers such as tail -f, which follow the log's file, stay with it on a night that changes
    // nothing, and the log keeps its date.
    if (replacement.marks == 0 && holdsTheLogsBytes(files, replacement)) {
        files.discard(copy, replacement.temporaryPath, Location::CopyDiscard);
        closeAllFiles(files);
        return;
    }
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

HalfDoneLook openReplacementToLook(FileSystem& files, std::string_view logPath,
                                   Replacement& replacement) {
    nameTemporaryLog(logPath, replacement);
    HalfDoneLook halfDone{.logFromCopy = openLogOrItsCompleteCopy(files, replacement, true)};
    files.lookAtTurn(replacement.log.file, replacement.lockPath, Location::Turn);
    // --- The way by names: what the run would finish first, where the copy is not the log read.
    if (!halfDone.logFromCopy) {
        halfDone.copyBeside = lookAtHalfDoneReplacement(files, replacement);
    }
    // ---
    files.watchForWriters(replacement.log.file, Location::LogWatch);
    startLog(files, replacement);
    refuseATemporaryLogThatIsTheLog(files, replacement);
    lookAtTemporaryLog(files, replacement);
    return halfDone;
}

OpenLog foldedLinesToLook(FileSystem& files, const Replacement& replacement) {
    OpenLog reader = readFromStart(files, replacement.copy.file, Location::LeftoverRead);
    for (std::uint64_t number = 1; number < replacement.foldFrom && !isLogAtEnd(reader); ++number) {
        readLogLine(files, reader);
    }
    return reader;
}

}  // namespace touchlog
