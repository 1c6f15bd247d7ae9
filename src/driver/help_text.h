// The short help that --help writes to standard output, where a pager or a mail can take it: the
// command, each option, the drives, the exit status, and where the manual is. The usage screen
// stays the classic one.
#pragma once

#include <array>
#include <string_view>

#include "host/console.h"

namespace touchlog {

// Each line fits 80 columns; every option word of the table is named here.
constexpr auto HELP_TEXT = std::to_array<std::string_view>({
    "Usage: touchlog [OPTION]... LOG",
    "Gives the files of the new upload records of the Opus log LOG the current date,",
    "without changing a byte of them; marks the records as handled; and puts the",
    "marked copy of LOG in its place. Without any word, the classic usage screen.",
    "",
    "Options, the words before LOG:",
    "  --keep-going   a record whose upload fails costs only itself: it is reported,",
    "                 stays unmarked for the next run, and the run goes on",
    "  --dry-run      say what a run would do with each new record; change nothing",
    "  -v, --verbose  say what was done with each new record, on standard output",
    "  -h, --help     show this help (so do -? and /?)",
    "  --version      show the version",
    "  --             end the options: the rest is the log's name",
    "",
    "The words after touchlog are joined with one blank. Its leading words that are",
    "options are options, whatever files are named so: name a log that begins with",
    "- as ./-LOG, or after --.",
    "",
    "Environment:",
    "  TOUCHLOG_DRIVES  the board's DOS drives as DOSBox mounts them, on Linux:",
    "                   C=/srv/bbs;D=/srv/cdrom for mount c /srv/bbs, mount d ...",
    "",
    "Exit status: 0 when the run went well, and after the help or the version;",
    "otherwise the failure number of the failure line (7 to 76): with --keep-going",
    "the first failing record's, with --dry-run the one that the run would end with.",
    "",
    "The manual: man touchlog (man/touchlog.1 in the source), where each failure",
    "number and location is explained.",
});

/// Writes the help to standard output, a line at a time.
void showHelp(Console& console);

}  // namespace touchlog
