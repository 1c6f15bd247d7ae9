// Upload records: log lines that carry "OPUS UL-" in columns 19 to 26 and the uploaded file's name
// from column 29 on. Handling one lowers the S of the marker, so it never matches again.
#pragma once

#include <cstddef>
#include <string_view>

#include "log/log_lines.h"

namespace touchlog {

constexpr std::string_view UPLOAD_MARKER = "OPUS UL-";
constexpr std::size_t MARKER_COLUMN = 19;
constexpr std::size_t HANDLED_MARK_COLUMN = 22;
constexpr char HANDLED_MARK = 's';
constexpr std::size_t FILE_NAME_COLUMN = 29;
constexpr char NAME_END = '\0';

/// True when columns 19 to 26 hold the marker exactly; a shorter line never matches.
bool isUploadRecord(const LogLine& line);

/// Marks a record as handled, in place. Only for a line that isUploadRecord accepts.
void markUploadRecord(LogLine& line);

/// Takes the mark off a record marked by markUploadRecord, whose upload could not be re-dated.
void unmarkUploadRecord(LogLine& line);

/// Whether the byte, at the index of `line`, stands for the line's byte there: it is that byte,
/// or the line carries the marker of a record, handled or not, and the byte is its mark either
/// way (a copy may hold the mark of a record or not).
bool standsForByte(std::string_view line, std::size_t index, char byte);

/// Whether `part` is `line`, or its beginning, but for the mark of a record that `line` carries,
/// handled or not: a line of a copy, cut short or not, that stands for the line of the log.
bool isLineMarkedOrNot(std::string_view part, std::string_view line, bool beginningWillDo);

/// Everything from column 29 to the end of the line, or to its first NUL byte, where a name's text
/// ends; untrimmed; empty for a shorter line.
std::string_view uploadFileName(const LogLine& line);

}  // namespace touchlog
