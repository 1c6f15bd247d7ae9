// The whole run: the usage screen, or one pass over the log that marks and re-dates its new
// upload records and then puts the marked copy in the log's place.
#pragma once

#include <string>
#include <string_view>

#include "host/console.h"
#include "host/file_system.h"

namespace touchlog {

constexpr char COMMAND_BLANK = ' ';
constexpr int SUCCESS_STATUS = 0;
constexpr std::string_view WAITING_NOTE = "touchlog: waiting for another run to finish with ";
constexpr std::string_view KEPT_NOTE = "touchlog: kept the leftover temporary log as ";
constexpr std::string_view KEPT_NOTE_WHY = ": it holds lines that are not in ";
constexpr std::string_view APPENDED_NOTE_WHY =
    " (its lines that the log lacked are at the end of the log now)";

/// The command tail without its leading blanks: the options and the log's path, or empty for the
/// usage screen.
std::string_view commandTextOf(std::string_view commandTail);

/// Runs touchlog on the text typed after its name and returns the exit status: 0 after a
/// normal end, the usage screen, the help or the version, the failure number after a failure
/// line; with --keep-going, also the number of the first record whose upload failed.
int runTouchlog(std::string_view commandTail, FileSystem& files, Console& console);

}  // namespace touchlog
