#include "driver/run_options.h"

#include "driver/run.h"

namespace touchlog {
namespace {

constexpr char WORD_END = ' ';

// The value of the option word at the start of the text, where it is there: empty for a word
// without one.
struct Match {
    const OptionWord* word = nullptr;
    std::string_view value;
    std::size_t length = 0;  // of the option word and its value in the text
};

Match matchAtStart(std::string_view first, std::span<const OptionWord> words) {
    for (const OptionWord& word : words) {
        if (!word.takesValue && first == word.word) {
            return {&word, {}, first.size()};
        }
        if (word.takesValue && first.starts_with(word.word) && first.size() > word.word.size() &&
            first[word.word.size()] == OPTION_VALUE_START) {
            return {&word, first.substr(word.word.size() + 1), first.size()};
        }
    }
    return {};
}

}  // namespace

std::string_view takeOptions(std::string_view text, RunOptions& options,
                             std::span<const OptionWord> words) {
    while (true) {
        const std::string_view first = text.substr(0, text.find(WORD_END));
        if (first == END_OF_OPTIONS) {
            return commandTextOf(text.substr(first.size()));
        }
        const Match match = matchAtStart(first, words);
        if (match.word == nullptr) {
            return text;
        }
        match.word->set(options, match.value);
        text = commandTextOf(text.substr(match.length));
    }
}

}  // namespace touchlog
