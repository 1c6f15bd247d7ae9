// Replacing the log where a rename cannot take a name that a file has (DOS's rename refuses an
// existing target), so that at every instant the log's complete old text or its complete new text
// is under a name that the next run finds, and a run of any host finishes what a run stopped
// half way (a reset, a power cut) left undone before it does its own work.
//
// The sequence, at the end of a run (finishReplacement, once the copy is complete and on the
// medium, and the log was found unchanged):
//
//   1. the copy OPUS.$$$ is renamed to OPUS.$NL, the complete copy's own name: from here on the
//      new text is complete under a name that no other rule gives a file;
//   2. the log is let go and removed;
//   3. OPUS.$NL is renamed to the log's name.
//
// A board that writes to the log between its release in 2 and its removal loses that line: the
// host's way offers no instant at which the log is both held and replaced.
//
// What a run finds, as it opens the log and takes its turn (openReplacement), and what it does:
//
//   - OPUS.$NL and no log (stopped after 2): OPUS.$NL is given the log's name, and opened as the
//     log.
//   - OPUS.$NL beside the log (stopped after 1), where OPUS.$NL holds the log's lines, the new
//     records marked, perhaps short of lines that a board appended to the log since: those lines
//     are appended to OPUS.$NL, which then takes the log's place (by names, or in one step where
//     the host can), and the run goes on with the new log. Its marks stand, so no upload that the
//     stopped run dated is dated again.
//   - OPUS.$NL that is no such copy of the log (the log was replaced by hand, or a board started a
//     new log after 2): it is kept aside under a kept name (OPUS.$01 to OPUS.$99), never removed,
//     and the run goes on with the log.
//
// A dry run looks at both as the run would, up to the first change: it reads a complete copy
// with no log beside it as the log, and one that is the log's new text for its marks, whose
// records are no longer new to the run.
//
// Stopped before 1, the copy is an ordinary leftover temporary log (log_replacement.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "log/log_replacement.h"

namespace touchlog {

// What ends the complete copy's name, in the place of the temporary log's $$$: no other rule
// names a file so (the kept names are $01 to $99).
constexpr std::string_view COMPLETE_SUFFIX = "$NL";

/// The temporary log's name with COMPLETE_SUFFIX in the place of its $$$.
std::string completeLogName(std::string_view temporaryPath);

/// Where the log's name was found to lead to no file: opens a complete copy of an earlier run as
/// the log would be opened, with its owner's rights (it is the log, but for its name); nothing
/// where there is no such copy.
std::optional<FileHandle> openHalfDoneCopyAsTheLog(FileSystem& files,
                                                   const Replacement& replacement);

/// Gives that copy the log's name, unless a file has taken the name in the meantime, and closes
/// it.
void giveHalfDoneCopyTheLogsName(FileSystem& files, FileHandle copy,
                                 const Replacement& replacement);

/// Once the log is open, within the run's turn, where a complete copy of an earlier run lies
/// beside it: finishes that replacement (and returns true, the log now closed, to be opened
/// again) or keeps the copy aside (false, the log still open and read from where it was). False
/// where there is no such copy.
bool finishHalfDoneReplacement(FileSystem& files, Replacement& replacement,
                               const ReplacementNotes& notes);

/// For a dry run, once the log is open and the turn looked at: what finishHalfDoneReplacement
/// would do, up to its first change. Where the complete copy is the log's new text, returns it,
/// open, for its marks to be read; where it would be kept aside, refuses as the run would where no
/// kept name is free, and returns nothing; nothing where there is no such copy.
std::optional<FileHandle> lookAtHalfDoneReplacement(FileSystem& files,
                                                    const Replacement& replacement);

/// A dry run's reading of a complete copy that the run would put in the log's place before its
/// pass: the records that the copy marks are no longer new by then.
struct HalfDoneMarks {
    OpenLog copy;
    std::uint64_t linesRead = 0;
    bool lastMarked = false;  // whether the copy marks its line of number linesRead
};

HalfDoneMarks readMarksOf(FileSystem& files, FileHandle copy);

/// Whether the copy marks the record of the line of this number; asked for each line in the
/// order of the pass.
bool isMarkedInHalfDoneCopy(FileSystem& files, HalfDoneMarks& marks, std::uint64_t lineNumber);

/// Step 4 where the host's way is by names: the complete copy, on the medium, takes the log's
/// name by the sequence above.
void replaceByNames(FileSystem& files, Replacement& replacement);

}  // namespace touchlog
