// The words before the log's name that are touchlog's options, in a table: a new option is a row,
// and an option may take a value (--word=value).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "host/file_system.h"

namespace touchlog {

/// What the options ask for.
struct RunOptions {
    bool keepGoing = false;  // a failure of one record's upload is reported and the run goes on
    bool dryRun = false;     // the run only looks, and says what it would do
};

/// An option word and what it sets; a word that takes a value is written --word=value.
struct OptionWord {
    std::string_view word;
    bool takesValue;
    void (*set)(RunOptions& options, std::string_view value);
};

constexpr std::string_view KEEP_GOING_REQUEST = "--keep-going";
constexpr std::string_view DRY_RUN_REQUEST = "--dry-run";
constexpr char OPTION_VALUE_START = '=';

constexpr auto OPTION_WORDS = std::to_array<OptionWord>({
    {KEEP_GOING_REQUEST, false,
     [](RunOptions& options, std::string_view) { options.keepGoing = true; }},
    {DRY_RUN_REQUEST, false, [](RunOptions& options, std::string_view) { options.dryRun = true; }},
});

/// Takes the option words of the table off the front of the command text, each ended by a blank
/// or by the end of the text, and returns what is left: the log's name. A word is taken only
/// where no file has the rest of the text as its whole name (a log may be named like an
/// option).
std::string_view takeOptions(std::string_view text, RunOptions& options, FileSystem& files,
                             std::span<const OptionWord> words = OPTION_WORDS);

}  // namespace touchlog
