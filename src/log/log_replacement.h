// Replacing the log with its marked copy, so that whatever fails, and whoever else touches the
// files, the log is always either the old one, byte for byte, or the complete new one; no line
// that a board writes is lost; and what the log names reaches only what its owner could reach.
//
// Calling sequence
//
//   1. nameTemporaryLog(): the temporary log's name, from the log's up to its first dot. Names
//      that the final rename could not take are refused here, before anything is opened.
//   2. openReplacement(): opens the log and takes its owner's identity where root runs; waits for
//      the run's turn among touchlog's runs on this log and on every log that shares its
//      temporary log (the lock file beside it, which only the log's writers can take), and opens
//      the log again where the run that had the turn replaced it meanwhile; where the host can,
//      watches the log for writers; notes its version and size and begins to read it. Then makes
//      the temporary log: opened as it is, held as the run's own and checked to be a plain file
//      of its own that is not the log, kept aside where it is a leftover that holds lines the log
//      lacks, and emptied.
//   3. The run passes over the log's lines (passOverLines, log/record_loop.h): it marks its
//      records and writes every line to the copy, a block at a time. It touches the uploads that
//      a block's records name only once the block is with the file system, so that a disk that
//      cannot take it ends the run before any of them is re-dated.
//   4. finishReplacement(): hands the rest of the copy to the file system and gives it the log's
//      owner, group, permissions and access list; puts the uploads' new dates and made files on
//      the medium, and then the copy; checks that the log is still the one copied; and swaps the
//      copy into the log's place in one step, looking at both names right before and after, and
//      puts the folder's change on the medium. A copy that marks nothing and holds exactly the
//      log's bytes is removed instead, and the log left as it is.
//
//   A dry run calls openReplacementToLook() instead of 2 and 4: the log is opened with its
//   owner's rights, the turn tried without waiting, the log watched, and the temporary log
//   looked at by the rules of 2; where no kept name is free, foldedLinesToLook() reads the
//   leftover's lines that a run would append to the log. A complete copy that an earlier run
//   left half way to the log's place is looked at as the run would finish it. Nothing is made,
//   emptied or changed.
//
//   Where a rename cannot take a name that a file has (DOS), step 4 goes by names, and step 2
//   first finishes what such a replacement of an earlier run left half done: see
//   log/replacement_by_names.h.
//
// Error handling
//
//   Every step throws its Failure; nothing is undone, and nothing needs to be.
//
//   - Steps 1 and 2 up to the log's open: nothing has been made or changed.
//   - Step 2 after the log's open: the log is as it was; a temporary log that was refused is left
//     as it was found (a link, a folder, a file of another user's, another run's copy); a kept
//     leftover is under its kept name.
//   - Step 3, and keepCopyWhole() on the way out: the log is as it was, and the temporary log
//     holds every line before the one that failed (written as one write of each line's text and
//     one of its CR LF would have left it): before a record whose upload failed, nothing of that
//     record (the copy is cut back to its line, or where the cut failed, that failure is the
//     one reported); on a full disk, exactly what fitted, its records marked though their
//     uploads were not reached; after a failed read, the records not reached unmarked.
//   - Step 4 before the swap: the log is as it was, with the complete copy beside it.
//   - Step 4 at the swap: where the copy could not take the log's name, or another file came
//     under either name, the old log is put back where it is seen aside; after a swap that holds,
//     the new log is in place and the old one gone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "log/log_lines.h"

namespace touchlog {

// What ends the temporary log's name, after the log's name up to its first dot.
constexpr char NAME_DOT = '.';
constexpr std::string_view TEMPORARY_SUFFIX = "$$$";
// What ends the name of the lock file of the runs' turn, in the place of the temporary log's $$$:
// every log that shares the temporary log shares the turn.
constexpr std::string_view LOCK_SUFFIX = "$LK";
// The longest name that the final rename takes, of the log and of its temporary log.
constexpr std::size_t MAX_NAME_LENGTH = 127;
// The names that a leftover temporary log with lines of its own is kept under: $01 to $99 in the
// place of $$$, names that no run empties.
constexpr std::size_t KEPT_NAMES = 99;

/// The log and its copy while the log is replaced, as far as the replacement has got.
struct Replacement {
    std::string_view logPath;  // as the command line gave it
    std::string temporaryPath;
    std::string lockPath;  // of the runs' turn
    std::string completePath{};  // the complete copy's own name, where the way is by names
    OpenLog log{};
    FileVersion logVersion{};  // at the open, taken before the size: no change after it goes unseen
    OpenTemporaryLog copy{};
    std::uint64_t marks = 0;   // the records that the copy marks, which the run counts
    std::uint64_t foldFrom = 0;  // for a dry run: the leftover's first line that a run would append
                                 // to the log, where no name is free to keep it aside under; 0 for
                                 // none
};

/// What a run may say while the log is replaced: on a terminal, that it waits for another run,
/// and that it kept a leftover temporary log aside, under the name given; wherever it reports,
/// that no name was free to keep a leftover under, and its lines that the log lacked were
/// appended to the log.
struct ReplacementNotes {
    std::function<void()> waiting;
    std::function<void(std::string_view)> keptAside;
    std::function<void()> appended;
};

/// The log's path up to and including its first dot, then "$$$"; without a dot, path + ".$$$".
std::string temporaryLogName(std::string_view logPath);

/// The temporary log's path with the suffix in the place of its "$$$": the name of a file that
/// belongs with it.
std::string withSuffixOfItsOwn(std::string_view temporaryPath, std::string_view suffix);

/// The temporary log's path with its "$$$" made "$LK": the lock file of the runs' turn.
std::string lockFileName(std::string_view temporaryPath);

/// The temporary log's name with its $$$ made the kept name of the number, 1 to KEPT_NAMES.
std::string keptName(std::string_view temporaryPath, std::size_t number);

/// Whether nothing has the name: true where its look finds no file, false where it finds one; any
/// other failure of the look is thrown.
bool isNameFree(FileSystem& files, std::string_view name, Location location);

/// Step 1: notes the log's name, names the temporary log, and refuses names that the final
/// rename could not take.
void nameTemporaryLog(std::string_view logPath, Replacement& replacement);

/// Step 2: waits for the turn, opens the log and makes the temporary log.
void openReplacement(FileSystem& files, Replacement& replacement, const ReplacementNotes& notes);

/// On the way out after a failure in step 3: the copy gets the lines that it would have had if
/// each line had been written at once. A failure to write them is thrown instead.
void keepCopyWhole(FileSystem& files, Replacement& replacement);

/// Step 4: puts the complete copy in the log's place, or, where it marks nothing and holds exactly
/// the log's bytes, removes it and leaves the log as it is: the same file, with the same date.
void finishReplacement(FileSystem& files, Replacement& replacement);

/// What a dry run finds that the run would finish before its pass, of a replacement by names that
/// an earlier run left half done (log/replacement_by_names.h).
struct HalfDoneLook {
    // The log read from a complete copy with no log beside it, to which the run gives the log's
    // name.
    bool logFromCopy = false;
    // A complete copy beside the log that is its new text: the run puts it in the log's place, its
    // marks standing.
    std::optional<FileHandle> copyBeside{};
};

/// For a dry run, steps 1 and 2 with the hands tied: names the temporary log, opens the log with
/// its owner's rights, looks at the turn without waiting (and holds it while the dry run looks,
/// where another run does not), watches the log for writers, begins to read it, and looks at the
/// temporary log as the run would make it, reading a leftover by the same rules, refusing what
/// the run would refuse. Nothing is made, emptied, moved or written. Returns what the run would
/// finish first of a replacement that an earlier run left half done.
HalfDoneLook openReplacementToLook(FileSystem& files, std::string_view logPath,
                                   Replacement& replacement);

/// For a dry run that foresees a leftover's lines being appended to the log (foldFrom): a reader
/// of the leftover at its first such line.
OpenLog foldedLinesToLook(FileSystem& files, const Replacement& replacement);

}  // namespace touchlog
