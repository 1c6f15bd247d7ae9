// The line of standard output that says what a run did, or a dry run foresees, with one new
// record: "line 3: FILES\GAME.ZIP: re-date". The dry run and --verbose write the same words, so
// that what a dry run said can be held against what the night did.
#pragma once

#include <string_view>

#include "failure/failure.h"
#include "host/console.h"
#include "host/file_system.h"
#include "log/record_loop.h"

namespace touchlog {

// What becomes of a record's upload, after the record's line number and the upload's name.
constexpr std::string_view RECORD_REDATED = "re-date";
constexpr std::string_view RECORD_CREATED = "create empty";
constexpr std::string_view RECORD_RUN_FILE = "mark only: the log or its temporary log";
// A record behind the first that failed, in a run that stops there.
constexpr std::string_view RECORD_NOT_REACHED = "not reached";
constexpr std::string_view RECORD_LINE_START = "line ";
constexpr std::string_view RECORD_LINE_SEPARATOR = ": ";

/// The words for what was done, or would be done, with the upload.
std::string_view wordsFor(UploadLook look);

/// Writes the record's line to standard output with the words after it; a line that cannot be
/// written, or no memory for it, fails at the location.
void sayRecord(Console& console, const LinePlace& place, std::string_view words, Location location);

/// The same with the failure that its upload met, by number and meaning: "76 path not found".
void sayRecordFailure(Console& console, const LinePlace& place, const Failure& failure,
                      Location location);

}  // namespace touchlog
