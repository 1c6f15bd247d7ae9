// The failure line, "Error 53  at pgm-ctr: 12 ", and the end of a run that met a failure.
#pragma once

#include <array>
#include <cstdint>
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

/// Room for a sign, the digits of any 64-bit value and the closing blank.
struct NumberField {
    std::array<char, 21> bytes;
    std::size_t length;

    std::string_view text() const { return {bytes.data(), length}; }
};

/// A sign character (blank or minus), the decimal digits, and one blank. Allocates nothing.
NumberField numberField(std::int64_t value);

/// Draws the failure line on a new line of the console, closes every open file (ignoring any
/// refusal) and returns the exit status for the failure: its failure number.
int reportFailure(const Failure& failure, FileSystem& files, Console& console);

/// The same for a failure met while the run was set up, before there were files: the failure
/// line, the end of the console's output, and the failure number. Allocates nothing.
int reportSetupFailure(const Failure& failure, Console& console);

}  // namespace touchlog
