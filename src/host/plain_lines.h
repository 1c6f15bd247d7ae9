// The console's operations on a stream that has no screen (a pipe, a file, a journal): what
// comes out is whole lines of text, with no empty line before the first and none left open.
#pragma once

#include <string_view>

namespace touchlog {

/// Keeps track of the stream; each console tells it what it is asked to do and sends a line end
/// where it says so.
class PlainLines {
  public:
    void cleared() { started_ = true; }

    void wrote(std::string_view text) {
        started_ = true;
        lineOpen_ = lineOpen_ || !text.empty();
    }

    /// Whether a new line is to be sent: not before anything was written, since a stream has no
    /// screen to set the text apart from.
    bool newLine() {
        lineOpen_ = false;
        return started_;
    }

    /// Whether the end of the output has to close a line.
    bool end() {
        const bool open = lineOpen_;
        lineOpen_ = false;
        return open;
    }

  private:
    bool started_ = false;
    bool lineOpen_ = false;
};

}  // namespace touchlog
