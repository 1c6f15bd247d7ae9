#include "driver/run_options.h"

#include <algorithm>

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

Match matchAtStart(std::string_view text, std::span<const OptionWord> words) {
    const std::string_view first = text.substr(0, text.find(WORD_END));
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

std::string_view takeOptions(std::string_view text, RunOptions& options, FileSystem& files,
                             std::span<const OptionWord> words) {
    while (true) {
        const Match match = matchAtStart(text, words);
        if (match.word == nullptr || files.exists(text, Location::RequestCheck)) {
            return text;
        }
        match.word->set(options, match.value);
        text = commandTextOf(text.substr(match.length));
    }
}

}  // namespace touchlog
