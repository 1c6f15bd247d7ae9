// The failure line, "Error 53  at pgm-ctr: 12 ", the line after it that says what failed in
// words, "touchlog: FILES\NOPE\B.ZIP (line 3 of OPUS.LOG): path not found", and the end of a
// run that met a failure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "host/console.h"
#include "host/file_system.h"

namespace touchlog {

constexpr std::string_view FAILURE_LINE_START = "Error";
constexpr std::string_view FAILURE_LINE_LOCATION = " at pgm-ctr:";
constexpr char POSITIVE_SIGN = ' ';
constexpr char NEGATIVE_SIGN = '-';
constexpr char FIELD_END = ' ';
constexpr std::string_view DETAIL_START = "touchlog: ";
constexpr std::string_view DETAIL_MEANING = ": ";
constexpr std::string_view DETAIL_LINE_START = " (line ";
constexpr std::string_view DETAIL_LINE_OF = " of ";
constexpr std::string_view DETAIL_LINE_END = ")";
constexpr std::string_view DETAIL_RECORD_START = "line ";
constexpr std::string_view DETAIL_CAUSE = ": ";
constexpr std::string_view DETAIL_ASIDE_START = " (";
constexpr std::string_view DETAIL_ASIDE_END = ")";
// Shown for a byte of a name that a terminal would act on; no DOS name holds it.
constexpr char UNSHOWN_BYTE = '?';

/// The names that the detail line can show, as the run had them when it failed. An empty name
/// is one the run had not got to.
struct FailureNames {
    std::string_view log = {};
    std::string_view temporaryLog = {};
    std::string_view lockFile = {};
    std::string_view upload = {};
    std::uint64_t uploadLine = 0;  // the line of the upload's record in the log, from 1
};

/// Room for a sign, the digits of any 64-bit value and the closing blank.
struct NumberField {
    std::array<char, 21> bytes;
    std::size_t length;

    std::string_view text() const { return {bytes.data(), length}; }
};

/// A sign character (blank or minus), the decimal digits, and one blank. Allocates nothing.
NumberField numberField(std::int64_t value);

/// The failure line and the detail line of reportFailure, drawn for a failure that the run goes
/// on past. Allocates nothing.
void showFailure(const Failure& failure, const FailureNames& names, Console& console);

/// What the detail line says of the failure after what the step worked on: the meaning, and the
/// cause with its names where there is one. Throws std::bad_alloc.
std::string failureWords(const Failure& failure);

/// The name as the detail line shows it: a byte that a terminal would act on becomes a '?'.
/// Throws std::bad_alloc.
std::string shownName(std::string_view name);

/// Draws the failure line on a new line of the console and the detail line on the next: what the
/// failed step worked on (see LOCATIONS), the meaning of the failure number, and where
/// the failure has one, its cause with the names that the host gave it. Then
/// closes every open file (ignoring any refusal) and returns the exit status for the failure: its
/// failure number. Allocates nothing.
int reportFailure(const Failure& failure, const FailureNames& names, FileSystem& files,
                  Console& console);

/// The same for a failure met while the run was set up, before there were files or names: the
/// failure line and its detail line, the end of the console's output, and the failure number.
/// Allocates nothing.
int reportSetupFailure(const Failure& failure, Console& console);

}  // namespace touchlog
