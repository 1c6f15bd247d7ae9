// The text typed after the program's name, as DOS handed it over: one string, which the run cuts
// into its options and the log's name. Where the system has split it into words already (a
// shell, or Windows' rule of quotes), they are joined again with one blank between each two, so
// that every host hands the run the same text.
#pragma once

#include <string>

namespace touchlog {

constexpr char COMMAND_WORD_SEPARATOR = ' ';

/// The words, in order, each one whole (an empty word too), with one blank between each two.
/// Throws std::bad_alloc.
template <typename Words>
std::string joinCommandWords(const Words& words) {
    std::string tail;
    bool first = true;
    for (const auto& word : words) {
        if (!first) {
            tail += COMMAND_WORD_SEPARATOR;
        }
        tail += word;
        first = false;
    }
    return tail;
}

}  // namespace touchlog
