// The words before the log's name that are touchlog's options, in a table: a new option is a row,
// and an option may take a value (--word=value).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace touchlog {

/// What a run is asked for besides its log: the help or the version, which end it at once.
enum class Request : std::uint8_t {
    Run = 0,
    Help = 1,
    Version = 2,
};

/// What the options ask for.
struct RunOptions {
    bool keepGoing = false;  // a failure of one record's upload is reported and the run goes on
    bool dryRun = false;     // the run only looks, and says what it would do
    bool verbose = false;    // the run says what it did with each new record
    Request request = Request::Run;
};

/// An option word and what it sets; a word that takes a value is written --word=value.
struct OptionWord {
    std::string_view word;
    bool takesValue;
    void (*set)(RunOptions& options, std::string_view value);
};

constexpr std::string_view KEEP_GOING_REQUEST = "--keep-going";
constexpr std::string_view DRY_RUN_REQUEST = "--dry-run";
constexpr std::string_view VERBOSE_REQUEST = "--verbose";
constexpr std::string_view VERBOSE_SHORT_REQUEST = "-v";
constexpr std::string_view HELP_REQUEST = "--help";
constexpr std::string_view VERSION_REQUEST = "--version";
// After it, every word is the log's: a log whose name begins with '-' is named after it.
constexpr std::string_view END_OF_OPTIONS = "--";
constexpr char OPTION_VALUE_START = '=';

// The help is the one request that wins over every other word: whoever is unsure asks for it.
constexpr void askForHelp(RunOptions& options, std::string_view) {
    options.request = Request::Help;
}

constexpr auto OPTION_WORDS = std::to_array<OptionWord>({
    {KEEP_GOING_REQUEST, false,
     [](RunOptions& options, std::string_view) { options.keepGoing = true; }},
    {DRY_RUN_REQUEST, false, [](RunOptions& options, std::string_view) { options.dryRun = true; }},
    {VERBOSE_REQUEST, false, [](RunOptions& options, std::string_view) { options.verbose = true; }},
    {VERBOSE_SHORT_REQUEST, false,
     [](RunOptions& options, std::string_view) { options.verbose = true; }},
    {HELP_REQUEST, false, askForHelp},
    {"-h", false, askForHelp},
    {"-?", false, askForHelp},
    {"/?", false, askForHelp},
    {VERSION_REQUEST, false,
     [](RunOptions& options, std::string_view) {
         if (options.request != Request::Help) {
             options.request = Request::Version;
         }
     }},
});

/// Takes the leading words of the text that are option words of the table, each ended by a blank
/// or by the end of the text, and returns what is left after the blanks behind them: the log's
/// name. A word of the table is always the option, whatever file has the whole text as its name;
/// END_OF_OPTIONS is taken too, and ends them.
std::string_view takeOptions(std::string_view text, RunOptions& options,
                             std::span<const OptionWord> words = OPTION_WORDS);

}  // namespace touchlog
