#include <array>

#include "contract.h"

namespace touchlog::contract {
namespace {

constexpr Location AT = Location::LogRead;  // any step: the cases check numbers, not places

// A call to make, by reference: each case's calls share one catch of their failures, which on DOS
// keeps the suite within the 64 KB that its code has.
class Call {
  public:
    template <typename Body>
    Call(const Body& body)  // NOLINT: any callable is a call
        : body_(&body), run_([](const void* each) { (*static_cast<const Body*>(each))(); }) {}
    void operator()() const { run_(body_); }

  private:
    const void* body_;
    void (*run_)(const void*);
};

// The failure number that the call throws, or none.
[[gnu::noinline]] std::optional<FailureNumber> failureOf(Call call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.number;
    }
    return std::nullopt;
}

// Whether the board holds a file of that name with exactly those bytes; or no file of that name.
[[gnu::noinline]] bool holds(Board& board, std::string_view name, std::string_view bytes) {
    const std::optional<std::string> held = board.bytesOf(name);
    return held && *held == bytes;
}
[[gnu::noinline]] bool lacks(Board& board, std::string_view name) {
    return !board.bytesOf(name);
}

std::string readSome(FileSystem& files, FileHandle file, std::size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(files.read(file, bytes, AT));
    return bytes;
}

void writeWhole(FileSystem& files, FileHandle file, std::string_view bytes) {
    writeAll(files, file, bytes, [](std::size_t) { return AT; });
}

void theLogIsOpenedOnlyWhereItIsThereAndMayBeReplaced(Board& board, Checks& check) {
    board.put("RO.LOG", "x");
    board.makeReadOnly("RO.LOG");
    FileSystem& files = board.files();
    check.that(
        failureOf([&] { files.openForReading("NONE.LOG", AT); }) == FailureNumber::FileNotFound,
        "a missing log is not found");
    check.that(failureOf([&] { files.openForReading("RO.LOG", AT); }) ==
                   FailureNumber::PathFileAccessError,
               "a read-only log is refused");
    check.that(lacks(board, "NONE.LOG"), "a missing log is never made");
}

void readsGiveTheBytesInOrderAndReadAtLeavesThePosition(Board& board, Checks& check) {
    board.put("OPUS.LOG", "abcdef");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);
    check.that(readSome(files, log, 4) == "abcd", "a read gives the first bytes");
    std::string two(2, '\0');
    check.that(files.readAt(log, two, 1, AT) == 2 && two == "bc", "readAt gives its bytes");
    check.that(readSome(files, log, 4) == "ef", "readAt leaves the position alone");
    check.that(readSome(files, log, 4).empty(), "the end is no error");
    check.that(files.seekToEnd(log, AT) == 6, "seekToEnd gives the size");
    files.seek(log, 2, AT);
    check.that(readSome(files, log, 10) == "cdef", "a seek moves the position");
}

// The copy is looked at once it is closed: a host may share it with nobody while it is open.
void theCopyIsMadeWhereMissingKeptWhereThereAndEmptiedOnlyOnRequest(Board& board, Checks& check) {
    FileSystem& files = board.files();
    files.close(files.openTemporary("OPUS.$$$", AT), AT);
    check.that(holds(board, "OPUS.$$$", ""), "a missing copy is made empty");
    const FileHandle made = files.openTemporary("OPUS.$$$", AT);
    writeWhole(files, made, "new");
    files.close(made, AT);
    check.that(holds(board, "OPUS.$$$", "new"), "what is written is in the copy");

    const FileHandle again = files.openTemporary("OPUS.$$$", AT);
    check.that(readSome(files, again, 8) == "new", "a leftover is opened as it was");
    files.makeEmpty(again, AT);
    files.seek(again, 0, AT);
    check.that(readSome(files, again, 8).empty(), "makeEmpty empties it");
    files.seek(again, 0, AT);
    writeWhole(files, again, "x");
    files.close(again, AT);
    check.that(holds(board, "OPUS.$$$", "x"), "and writes go to its start");

    board.put("RO.$$$", "x");
    board.makeReadOnly("RO.$$$");
    check.that(
        failureOf([&] { files.openTemporary("RO.$$$", AT); }) == FailureNumber::PathFileAccessError,
        "a read-only copy is refused");
    check.that(holds(board, "RO.$$$", "x"), "a refused copy is left as it was");
}

// The copy cut back to the start of a record's line, after the lines behind it were written.
void aCopyIsCutBackToItsFirstBytesAndTakesWritesThereAfterASeek(Board& board, Checks& check) {
    FileSystem& files = board.files();
    const FileHandle copy = files.openTemporary("OPUS.$$$", AT);
    writeWhole(files, copy, "kept\r\ncut\r\n");
    files.cutShort(copy, 6, AT);
    files.seek(copy, 6, AT);
    writeWhole(files, copy, "new\r\n");
    files.cutShort(copy, 11, AT);  // as long as it is: nothing changes
    files.close(copy, AT);
    check.that(board.bytesOf("OPUS.$$$") == "kept\r\nnew\r\n", "cut, then written on");
}

void anUploadIsOpenedAsItIsOrMadeEmptyButNeverARunFile(Board& board, Checks& check) {
    board.put("OPUS.LOG", "log");
    board.put("GAME.ZIP", "0123456789");
    board.put("RO.ZIP", "ro");
    board.makeReadOnly("RO.ZIP");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);

    const std::optional<OpenedUpload> game = files.openUpload("GAME.ZIP", AT);
    check.that(game.has_value() && !game->made, "an upload is opened as it is");
    // Looked at once it is closed: a host may hold what was written until then (DOSBox does).
    if (game && files.uploadDating() == UploadDating::WriteBack) {
        writeExactlyAt(files, game->file, std::string_view("ab"), 3, AT);
        writeWhole(files, game->file, "Z");
        files.close(game->file, AT);
        check.that(holds(board, "GAME.ZIP", "Z12ab56789"),
                   "writeAt writes only its bytes, and leaves the position alone");
    } else if (game) {
        files.stampWithCurrentTime(game->file, AT);
        files.close(game->file, AT);
        check.that(holds(board, "GAME.ZIP", "0123456789"), "a stamp changes no byte");
    }
    const std::optional<OpenedUpload> missing = files.openUpload("NEW.ZIP", AT);
    check.that(missing.has_value() && missing->made, "a missing upload is made, and says so");
    if (missing) {
        files.close(missing->file, AT);
    }
    check.that(holds(board, "NEW.ZIP", ""), "a missing upload is made empty");
    const std::optional<OpenedUpload> again = files.openUpload("NEW.ZIP", AT);
    check.that(again.has_value() && !again->made, "an upload made before is opened as it is");
    check.that(!files.openUpload("OPUS.LOG", AT), "the log is no upload");
    check.that(
        failureOf([&] { files.openUpload("RO.ZIP", AT); }) == FailureNumber::PathFileAccessError,
        "a read-only upload is refused");
    check.that(holds(board, "OPUS.LOG", "log"), "the log is left alone");
    files.close(log, AT);
}

// A dry run's look with the temporary log as the run's only name of its own.
constexpr std::string_view TEMPORARY_LOG[] = {"OPUS.$$$"};

void aLookAtAnUploadMakesNothing(Board& board, Checks& check) {
    board.put("OPUS.LOG", "log");
    board.put("GAME.ZIP", "zip");
    FileSystem& files = board.files();
    files.openForReading("OPUS.LOG", AT);
    check.that(files.lookAtUpload("GAME.ZIP", TEMPORARY_LOG, AT) == UploadLook::Redate,
               "an upload to re-date");
    check.that(files.lookAtUpload("NEW.ZIP", TEMPORARY_LOG, AT) == UploadLook::CreateEmpty,
               "a missing upload to make");
    check.that(files.lookAtUpload("NEW.ZIP", TEMPORARY_LOG, AT) == UploadLook::Redate,
               "a missing upload made by then");
    check.that(files.lookAtUpload("OPUS.LOG", TEMPORARY_LOG, AT) == UploadLook::RunFile,
               "the log left alone");
    check.that(files.lookAtUpload("OPUS.$$$", TEMPORARY_LOG, AT) == UploadLook::RunFile,
               "the temporary log that the run would have made, left alone");
    check.that(lacks(board, "NEW.ZIP"), "a look makes nothing");
    check.that(lacks(board, "OPUS.$$$"), "a look makes no temporary log");
    board.put("OPUS.$$$", "a leftover");
    check.that(files.lookAtUpload("OPUS.$$$", TEMPORARY_LOG, AT) == UploadLook::RunFile,
               "a leftover temporary log, left alone");
    check.that(files.lookAtUpload("GAME.ZIP", TEMPORARY_LOG, AT) == UploadLook::Redate,
               "an upload is no temporary log");
    // The log's name, where a complete copy that a stopped run left would take it.
    constexpr std::string_view withLogToCome[] = {"OPUS.$$$", "GONE.LOG"};
    check.that(files.lookAtUpload("GONE.LOG", withLogToCome, AT) == UploadLook::RunFile,
               "a name of the run's own that is not there yet, left alone");
    check.that(lacks(board, "GONE.LOG"), "a look makes no file under the run's name");
    constexpr std::string_view noneYet[] = {"OPUS.$$$", ""};
    check.that(files.lookAtUpload("GONE.LOG", noneYet, AT) == UploadLook::CreateEmpty,
               "an empty name stands for none");
}

void namesAndVersionsTellFilesApart(Board& board, Checks& check) {
    board.put("OPUS.LOG", "log");
    board.put("OTHER.LOG", "log");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);
    check.that(files.isSameFile(log, "OPUS.LOG", AT), "the log is the log");
    check.that(!files.isSameFile(log, "OTHER.LOG", AT), "another file is not the log");
    check.that(!files.isSameFile(log, "NONE.LOG", AT), "nothing is not the log");

    const FileVersion version = files.versionOf(log, AT);
    const FileVersion other = files.versionOf("OTHER.LOG", AT);
    check.that(files.versionOf("OPUS.LOG", AT) == version, "a name and its file agree");
    check.that(other != version, "two files of the same bytes differ");
    check.that(failureOf([&] { files.versionOf("NONE.LOG", AT); }) == FailureNumber::FileNotFound,
               "nothing has no version");
    const FileHandle writer = files.openTemporary("OTHER.$$$", AT);
    const FileVersion unwritten = files.versionOf(writer, AT);
    writeWhole(files, writer, "longer");
    check.that(files.versionOf(writer, AT) != unwritten, "a write changes the version");
    check.that(files.versionOf(writer, AT) == files.versionOf("OTHER.$$$", AT),
               "an open file and its name agree");
}

void aLeftoverIsKeptUnderAFreeNameOnly(Board& board, Checks& check) {
    board.put("OPUS.$$$", "left");
    board.put("OPUS.$01", "kept before");
    FileSystem& files = board.files();
    const FileHandle leftover = files.openTemporary("OPUS.$$$", AT);
    check.that(!files.keepUnder(leftover, "OPUS.$$$", "OPUS.$01", AT), "a name taken is not used");
    check.that(holds(board, "OPUS.$01", "kept before"), "what has the name keeps it");
    check.that(files.keepUnder(leftover, "OPUS.$$$", "OPUS.$02", AT), "a free name is used");
    files.close(leftover, AT);
    check.that(holds(board, "OPUS.$02", "left"), "the leftover is under the free name");
    check.that(lacks(board, "OPUS.$$$"), "and no longer under its own");
}

void theCopyTakesTheLogsPlaceWhole(Board& board, Checks& check) {
    board.put("OPUS.LOG", "old");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);
    const FileHandle copy = files.openTemporary("OPUS.$$$", AT);
    check.that(failureOf([&] { files.refuseUnlessSolePlainFile(log, log, AT); }) ==
                   FailureNumber::PathFileAccessError,
               "the log is not a copy of its own");
    check.that(!failureOf([&] { files.refuseUnlessSolePlainFile(copy, log, AT); }),
               "the copy is a file of its own");
    writeWhole(files, copy, "new");
    if (files.replaceWay() == ReplaceWay::ByNames) {
        // What the way by names needs (log/replacement_by_names.h): a rename that takes no name
        // that a file has, and a removal.
        check.that(!files.keepUnder(copy, "OPUS.$$$", "OPUS.LOG", AT),
                   "a rename takes no name that a file has");
        check.that(holds(board, "OPUS.LOG", "old"), "and leaves that file as it was");
        files.close(log, AT);
        files.remove("OPUS.LOG", AT);
        check.that(files.keepUnder(copy, "OPUS.$$$", "OPUS.LOG", AT), "a free name is taken");
        files.close(copy, AT);
    } else {
        files.replace(copy, "OPUS.$$$", log, "OPUS.LOG", AT);
    }
    check.that(holds(board, "OPUS.LOG", "new"), "the log holds the copy");
    check.that(lacks(board, "OPUS.$$$"), "the copy's name is gone");
}

// Only a host that replaces the log by names removes a file.
void aFileIsRemovedOnlyWhereTheLogIsReplacedByNames(Board& board, Checks& check) {
    board.put("OLD.LOG", "old");
    board.put("RO.LOG", "x");
    board.makeReadOnly("RO.LOG");
    FileSystem& files = board.files();
    if (files.replaceWay() == ReplaceWay::OneStep) {
        check.that(failureOf([&] { files.remove("OLD.LOG", AT); }) == FailureNumber::InternalError,
                   "a host of one step removes nothing");
        check.that(holds(board, "OLD.LOG", "old"), "and the file stays");
        return;
    }
    check.that(failureOf([&] { files.remove("NONE.LOG", AT); }) == FailureNumber::FileNotFound,
               "a missing file is not found");
    check.that(failureOf([&] { files.remove("RO.LOG", AT); }) == FailureNumber::PathFileAccessError,
               "a read-only file is refused");
    check.that(holds(board, "RO.LOG", "x"), "and stays");
    check.that(!failureOf([&] { files.remove("OLD.LOG", AT); }), "a file is removed");
    check.that(lacks(board, "OLD.LOG"), "and is gone");
}

// The copy is looked at once it is closed, as above.
void aLookAtTheCopyOpensWhatIsThereForReadingAndMakesNothing(Board& board, Checks& check) {
    FileSystem& files = board.files();
    check.that(!files.openTemporaryToLook("OPUS.$$$", AT), "a missing copy is none");
    check.that(lacks(board, "OPUS.$$$"), "and is not made");
    board.put("OPUS.$$$", "left");
    const std::optional<FileHandle> leftover = files.openTemporaryToLook("OPUS.$$$", AT);
    check.that(leftover && readSome(files, *leftover, 8) == "left", "a leftover is read as it is");
    if (leftover) {
        files.close(*leftover, AT);
    }
    check.that(holds(board, "OPUS.$$$", "left"), "and left as it was");
    board.put("RO.$$$", "x");
    board.makeReadOnly("RO.$$$");
    check.that(failureOf([&] { files.openTemporaryToLook("RO.$$$", AT); }) ==
                   FailureNumber::PathFileAccessError,
               "a read-only copy is refused, as a run refuses it");
}

// A host may remove the copy by its handle, whatever its name, or refuse a name that leads to
// another file; no host removes that other file.
void aCopyThatHoldsNothingNewIsRemovedAndNoOtherFile(Board& board, Checks& check) {
    board.put("OTHER.$$$", "another file");
    FileSystem& files = board.files();
    const FileHandle copy = files.openTemporary("OPUS.$$$", AT);
    writeWhole(files, copy, "the log's bytes");
    files.discard(copy, "OPUS.$$$", AT);
    check.that(lacks(board, "OPUS.$$$"), "the copy is removed");
    const FileHandle second = files.openTemporary("SECOND.$$$", AT);
    if (failureOf([&] { files.discard(second, "OTHER.$$$", AT); })) {
        files.close(second, AT);
    }
    check.that(holds(board, "OTHER.$$$", "another file"),
               "a file that the name given leads to is never removed in the copy's place");
}

void linesAreAppendedAtTheLogsEndWhereverItIsRead(Board& board, Checks& check) {
    board.put("OPUS.LOG", "old\r\n");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);
    check.that(readSome(files, log, 2) == "ol", "the log is read");
    files.appendToLog(log, std::string_view("late\r\n"), AT);
    check.that(readSome(files, log, 16) == "d\r\nlate\r\n", "the lines follow its own, and the "
                                                            "position is where it was");
    files.close(log, AT);
    check.that(holds(board, "OPUS.LOG", "old\r\nlate\r\n"), "the log holds them");
}

struct Case {
    std::string_view name;
    void (*run)(Board& board, Checks& check);
};

constexpr auto CASES = std::to_array<Case>({
    {"the log is opened only where it is there and may be replaced",
     theLogIsOpenedOnlyWhereItIsThereAndMayBeReplaced},
    {"reads give the bytes in order and readAt leaves the position",
     readsGiveTheBytesInOrderAndReadAtLeavesThePosition},
    {"the copy is made where missing, kept where there, emptied only on request",
     theCopyIsMadeWhereMissingKeptWhereThereAndEmptiedOnlyOnRequest},
    {"a copy is cut back to its first bytes and takes writes there after a seek",
     aCopyIsCutBackToItsFirstBytesAndTakesWritesThereAfterASeek},
    {"an upload is opened as it is or made empty, but never a run's file",
     anUploadIsOpenedAsItIsOrMadeEmptyButNeverARunFile},
    {"a look at an upload makes nothing", aLookAtAnUploadMakesNothing},
    {"names and versions tell files apart", namesAndVersionsTellFilesApart},
    {"a leftover is kept under a free name only", aLeftoverIsKeptUnderAFreeNameOnly},
    {"the copy takes the log's place whole", theCopyTakesTheLogsPlaceWhole},
    {"a file is removed only where the log is replaced by names",
     aFileIsRemovedOnlyWhereTheLogIsReplacedByNames},
    {"a look at the copy opens what is there for reading and makes nothing",
     aLookAtTheCopyOpensWhatIsThereForReadingAndMakesNothing},
    {"a copy that holds nothing new is removed, and no other file",
     aCopyThatHoldsNothingNewIsRemovedAndNoOtherFile},
    {"lines are appended at the log's end, wherever it is read",
     linesAreAppendedAtTheLogsEndWhereverItIsRead},
});

}  // namespace

void Checks::that(bool holds, std::string_view what) {
    if (holds) {
        ++passed_;
        return;
    }
    ++failed_;
    std::string line = "FAIL ";
    line.append(board_).append(": ").append(case_).append(": ").append(what);
    console_.writeOutputLine(line, AT);
}

// The words with the numbers between them, as one line.
std::string lineOf(std::initializer_list<std::string_view> words,
                   std::initializer_list<int> numbers) {
    std::string line;
    auto number = numbers.begin();
    for (const std::string_view word : words) {
        line.append(word);
        if (number != numbers.end()) {
            line.append(std::to_string(*number++));
        }
    }
    return line;
}

int runContract(std::unique_ptr<Board> (*makeBoard)(), std::string_view boardName,
                Console& console) {
    Checks check(console, boardName);
    for (const Case& each : CASES) {
        check.startCase(each.name);
        try {
            const std::unique_ptr<Board> board = makeBoard();
            each.run(*board, check);
            board->files().closeAll(AT);
        } catch (const Failure& failure) {
            check.that(false, lineOf({"a failure that the case did not ask for: ", " at "},
                                     {static_cast<int>(failure.number),
                                      static_cast<int>(failure.location)}));
        }
    }
    std::string summary(boardName);
    summary += lineOf({": ", " passed, ", " failed"}, {check.passed(), check.failed()});
    console.writeOutputLine(summary, AT);
    return check.failed();
}

}  // namespace touchlog::contract
