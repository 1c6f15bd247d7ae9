// The console that every host draws on: the screen where the process has one (a terminal, a
// console window, the DOS screen), otherwise a stream (standard error: a pipe, a journal, a mail
// from cron) that gets whole lines of text. Which one it is, and how lines end on each, is the
// same decision on every host; only the outlets differ.
#pragma once

#include <string_view>

#include "host/console.h"

namespace touchlog {

/// What a host's console writes to. Nothing of it can fail a run but standard output, which
/// whoever asked for it reads: trouble with the screen is not the log's trouble.
class ConsoleOutlets {
  public:
    virtual ~ConsoleOutlets() = default;

    /// Opens the screen where the process has one and sends to it from then on; false, and the
    /// stream from then on, where it has none. Called once, before anything is sent.
    virtual bool openScreen() = 0;

    /// Blanks every cell of the screen in the normal colours and puts the cursor at row 1,
    /// column 1.
    virtual void clearScreen() = 0;

    /// Puts the screen's cursor at the row and column, counted from 1 at the top left.
    virtual void placeCursor(int row, int column) = 0;

    /// Writes the bytes to the screen, or to the stream; what does not get through is given up.
    virtual void send(std::string_view bytes) = 0;

    /// Writes the bytes to standard output; a refusal throws its Failure at the location.
    virtual void writeOutput(std::string_view bytes, Location location) = 0;
};

/// How a line ends on the screen, on the stream and on standard output.
struct LineEnds {
    std::string_view screen;
    std::string_view stream;
    std::string_view output;
};

/// The console over a host's outlets. The screen is decided at the first use. On the stream there
/// is no empty line before the first line and none left open at the end. Takes no memory.
class ScreenConsole final : public Console {
  public:
    ScreenConsole(ConsoleOutlets& outlets, LineEnds lineEnds)
        : outlets_(outlets), lineEnds_(lineEnds) {}

    void clearScreen() override;
    void write(std::string_view text) override;
    void newLine() override;
    void placeCursor(int row, int column) override;
    void showNote(std::string_view text) override;
    void endOutput() override;
    void writeOutputLine(std::string_view text, Location location) override;

  private:
    enum class Target : std::uint8_t { Undecided = 0, Screen = 1, Stream = 2 };

    bool onScreen();

    ConsoleOutlets& outlets_;
    LineEnds lineEnds_;
    Target target_ = Target::Undecided;
    bool started_ = false;   // something was written or cleared: a line end now sets it apart
    bool lineOpen_ = false;  // text was written since the last line end
};

}  // namespace touchlog
