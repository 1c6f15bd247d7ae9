#include <array>

#include "contract.h"

namespace touchlog::contract {
namespace {

constexpr Location AT = Location::LogRead;  // any step: the cases check numbers, not places

// The failure number that the call throws, or none.
template <typename Call>
std::optional<FailureNumber> failureOf(const Call& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.number;
    }
    return std::nullopt;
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
    check.that(!board.bytesOf("NONE.LOG"), "a missing log is never made");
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
    check.that(board.bytesOf("OPUS.$$$") == "", "a missing copy is made empty");
    const FileHandle made = files.openTemporary("OPUS.$$$", AT);
    writeWhole(files, made, "new");
    files.close(made, AT);
    check.that(board.bytesOf("OPUS.$$$") == "new", "what is written is in the copy");

    const FileHandle again = files.openTemporary("OPUS.$$$", AT);
    check.that(readSome(files, again, 8) == "new", "a leftover is opened as it was");
    files.makeEmpty(again, AT);
    files.seek(again, 0, AT);
    check.that(readSome(files, again, 8).empty(), "makeEmpty empties it");
    files.seek(again, 0, AT);
    writeWhole(files, again, "x");
    files.close(again, AT);
    check.that(board.bytesOf("OPUS.$$$") == "x", "and writes go to its start");

    board.put("RO.$$$", "x");
    board.makeReadOnly("RO.$$$");
    check.that(
        failureOf([&] { files.openTemporary("RO.$$$", AT); }) == FailureNumber::PathFileAccessError,
        "a read-only copy is refused");
    check.that(board.bytesOf("RO.$$$") == "x", "a refused copy is left as it was");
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

    const std::optional<FileHandle> game = files.openUpload("GAME.ZIP", AT);
    check.that(game.has_value(), "an upload is opened");
    if (game && files.uploadDating() == UploadDating::WriteBack) {
        writeExactlyAt(files, *game, std::string_view("ab"), 3, AT);
        check.that(board.bytesOf("GAME.ZIP") == "012ab56789", "writeAt writes only its bytes");
        writeWhole(files, *game, "Z");
        check.that(board.bytesOf("GAME.ZIP") == "Z12ab56789", "writeAt leaves the position alone");
    } else if (game) {
        files.stampWithCurrentTime(*game, AT);
        check.that(board.bytesOf("GAME.ZIP") == "0123456789", "a stamp changes no byte");
    }
    const std::optional<FileHandle> missing = files.openUpload("NEW.ZIP", AT);
    check.that(missing.has_value() && board.bytesOf("NEW.ZIP") == "",
               "a missing upload is made empty");
    check.that(!files.openUpload("OPUS.LOG", AT), "the log is no upload");
    check.that(
        failureOf([&] { files.openUpload("RO.ZIP", AT); }) == FailureNumber::PathFileAccessError,
        "a read-only upload is refused");
    check.that(board.bytesOf("OPUS.LOG") == "log", "the log is left alone");
    files.close(log, AT);
}

void aLookAtAnUploadMakesNothing(Board& board, Checks& check) {
    board.put("OPUS.LOG", "log");
    board.put("GAME.ZIP", "zip");
    FileSystem& files = board.files();
    files.openForReading("OPUS.LOG", AT);
    check.that(files.lookAtUpload("GAME.ZIP", AT) == UploadLook::Redate, "an upload to re-date");
    check.that(files.lookAtUpload("NEW.ZIP", AT) == UploadLook::CreateEmpty,
               "a missing upload to make");
    check.that(files.lookAtUpload("NEW.ZIP", AT) == UploadLook::Redate,
               "a missing upload made by then");
    check.that(files.lookAtUpload("OPUS.LOG", AT) == UploadLook::RunFile, "the log left alone");
    check.that(!board.bytesOf("NEW.ZIP"), "a look makes nothing");
}

void namesAndVersionsTellFilesApart(Board& board, Checks& check) {
    board.put("OPUS.LOG", "log");
    board.put("OTHER.LOG", "log");
    FileSystem& files = board.files();
    const FileHandle log = files.openForReading("OPUS.LOG", AT);
    check.that(files.exists("OPUS.LOG", AT), "a file exists");
    check.that(!files.exists("NONE.LOG", AT), "a missing file does not");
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
}

void aLeftoverIsKeptUnderAFreeNameOnly(Board& board, Checks& check) {
    board.put("OPUS.$$$", "left");
    board.put("OPUS.$01", "kept before");
    FileSystem& files = board.files();
    const FileHandle leftover = files.openTemporary("OPUS.$$$", AT);
    check.that(!files.keepUnder(leftover, "OPUS.$$$", "OPUS.$01", AT), "a name taken is not used");
    check.that(board.bytesOf("OPUS.$01") == "kept before", "what has the name keeps it");
    check.that(files.keepUnder(leftover, "OPUS.$$$", "OPUS.$02", AT), "a free name is used");
    files.close(leftover, AT);
    check.that(board.bytesOf("OPUS.$02") == "left", "the leftover is under the free name");
    check.that(!board.bytesOf("OPUS.$$$"), "and no longer under its own");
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
    files.replace(copy, "OPUS.$$$", log, "OPUS.LOG", AT);
    check.that(board.bytesOf("OPUS.LOG") == "new", "the log holds the copy");
    check.that(!board.bytesOf("OPUS.$$$"), "the copy's name is gone");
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
            check.that(false, "a failure that the case did not ask for: " +
                                  std::to_string(static_cast<int>(failure.number)) + " at " +
                                  std::to_string(static_cast<int>(failure.location)));
        }
    }
    console.writeOutputLine(std::string(boardName) + ": " + std::to_string(check.passed()) +
                                " passed, " + std::to_string(check.failed()) + " failed",
                            AT);
    return check.failed();
}

}  // namespace touchlog::contract
