// Replacing the log with its marked copy, so that whatever fails, and whoever else touches the
// files, the log is always either the old one, byte for byte, or the complete new one; no line
// that a board writes is lost; and what the log names reaches only what its owner could reach.
//
// Calling sequence
//
//   1. nameTemporaryLog(): the temporary log's name, from the log's up to its first dot. Names
//      that the final rename could not take are refused here, before anything is opened.
//   2. openReplacement(): waits for the run's turn among touchlog's runs in the folder of the
//      temporary log; opens the log, takes its owner's identity where root runs, holds it
//      against other runs and, where the host can, watches it for writers; notes its version and
//      size and begins to read it. Then makes the temporary log: opened as it is, held as the
//      run's own and checked to be a plain file of its own that is not the log, kept aside where
//      it is a leftover that holds lines the log lacks, and emptied.
//   3. The run passes over the log's lines (passOverLines, log/record_loop.h): it marks its
//      records and writes every line to the copy, a block at a time. It touches the uploads that
//      a block's records name only once the block is with the file system, so that a disk that
//      cannot take it ends the run before any of them is re-dated.
//   4. finishReplacement(): hands the rest of the copy to the file system and gives it the log's
//      owner, group, permissions and access list; puts the uploads' new dates and made files on
//      the medium, and then the copy; checks that the log is still the one copied; and swaps the
//      copy into the log's place in one step, looking at both names right before and after, and
//      puts the folder's change on the medium.
//
//   A dry run calls openLogToLook() instead of 2 and 4: the log is opened and read with its
//   owner's rights, and nothing is made, held or changed.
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
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "log/log_lines.h"

namespace touchlog {

// What ends the temporary log's name, after the log's name up to its first dot.
constexpr char NAME_DOT = '.';
constexpr std::string_view TEMPORARY_SUFFIX = "$$$";
// The longest name that the final rename takes, of the log and of its temporary log.
constexpr std::size_t MAX_NAME_LENGTH = 127;
// The names that a leftover temporary log with lines of its own is kept under: $01 to $99 in the
// place of $$$, names that no run empties.
constexpr std::size_t KEPT_NAMES = 99;

/// The log and its copy while the log is replaced, as far as the replacement has got.
struct Replacement {
    std::string_view logPath;  // as the command line gave it
    std::string temporaryPath;
    OpenLog log{};
    FileVersion logVersion{};  // at the open, taken before the size: no change after it goes unseen
    OpenTemporaryLog copy{};
};

/// What a run may say on a terminal while the log is replaced: that it waits for another run, and
/// that it kept a leftover temporary log aside, under the name given.
struct ReplacementNotes {
    std::function<void()> waiting;
    std::function<void(std::string_view)> keptAside;
};

/// The log's path up to and including its first dot, then "$$$"; without a dot, path + ".$$$".
std::string temporaryLogName(std::string_view logPath);

/// Step 1: notes the log's name, names the temporary log, and refuses names that the final
/// rename could not take.
void nameTemporaryLog(std::string_view logPath, Replacement& replacement);

/// Step 2: waits for the turn, opens the log and makes the temporary log.
void openReplacement(FileSystem& files, Replacement& replacement, const ReplacementNotes& notes);

/// On the way out after a failure in step 3: the copy gets the lines that it would have had if
/// each line had been written at once. A failure to write them is thrown instead.
void keepCopyWhole(FileSystem& files, Replacement& replacement);

/// Step 4: puts the complete copy in the log's place.
void finishReplacement(FileSystem& files, Replacement& replacement);

/// For a dry run: names the temporary log, opens the log with its owner's rights and begins to
/// read it, holding nothing and making nothing.
void openLogToLook(FileSystem& files, std::string_view logPath, Replacement& replacement);

}  // namespace touchlog
