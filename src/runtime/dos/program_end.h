// How a DOS program ends outside dosMain's return.
#pragma once

#include <cstdint>

namespace dos {

/// The ERRORLEVEL of a program that ends abnormally (std::terminate): no failure number has it.
constexpr std::uint8_t ABNORMAL_END_LEVEL = 255;

/// Ends the program at once with the ERRORLEVEL (INT 21h 4Ch); DOS closes its files. No
/// destructor runs.
[[noreturn]] void exitProgram(std::uint8_t level);

/// Writes "abnormal program termination: " and the reason on standard error, then ends the
/// program with ABNORMAL_END_LEVEL.
[[noreturn]] void endAbnormally(const char* reason);

}  // namespace dos
